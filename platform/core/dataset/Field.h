#pragma once

#include "platform/core/dataset/FieldType.h"
#include "platform/core/text/DateTime.h"

#include <cstdint>
#include <string>
#include <variant>

namespace vek {

class TClientDataSet;
struct RegionalSettings;

/// One stored value of a record: null, a whole number, a floating-point number (dates and
/// times as TDateTime), Windows-1252 text or a truth value.
using FieldValue = std::variant<std::monostate, std::int64_t, double, std::string, bool>;

/// A field of a data set: reads and writes its column of the data set's current record. Fields
/// are created and owned by their data set (TClientDataSet::addField and its typed forms).
/// Reading a field of a closed or empty data set gives null. Writing requires the data set to be
/// in edit or insert state. A conversion the field's type does not offer throws EDatabaseError
/// "Cannot access field '<name>' as type <type>"; text that is no value of the type throws
/// EConvertError.
class TField
{
public:
    TField(TClientDataSet& dataSet, std::string fieldName, TFieldType dataType, int size);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TClientDataSet& dataSet() const { return m_dataSet; }
    const std::string& fieldName() const { return m_fieldName; }
    TFieldType dataType() const { return m_dataType; }
    /// Characters of a text field; 0 for the other types.
    int size() const { return m_size; }
    /// Position in the data set's field list, from 0.
    int index() const { return m_index; }

    /// The title shown for the field: the field name unless set.
    const std::string& displayLabel() const;
    void setDisplayLabel(std::string label) { m_displayLabel = std::move(label); }
    /// Width in characters that a grid gives the field by default.
    int displayWidth() const;
    void setDisplayWidth(int characters) { m_displayWidth = characters; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    /// A value is required (the packet's field attribute; not checked on post).
    bool required() const { return m_required; }
    void setRequired(bool required) { m_required = required; }
    /// A field added by code (persistent) rather than made by the data set from a packet.
    bool persistent() const { return m_persistent; }

    bool isNull() const;
    /// Sets the value to null.
    void clear();

    /// Null reads as 0, "", false or day 0.
    virtual std::int32_t asInteger() const;
    virtual void setAsInteger(std::int32_t value);
    virtual std::int64_t asLargeInt() const;
    virtual void setAsLargeInt(std::int64_t value);
    virtual double asFloat() const;
    virtual void setAsFloat(double value);
    virtual std::string asString() const;
    /// Empty text sets a non-text field to null.
    virtual void setAsString(const std::string& value);
    virtual TDateTime asDateTime() const;
    virtual void setAsDateTime(TDateTime value);
    virtual bool asBoolean() const;
    virtual void setAsBoolean(bool value);

    /// The value as shown: formatted with the display format where the type has one, using the
    /// data set's regional settings; "" for null.
    virtual std::string displayText() const;

    /// The current record's stored value.
    const FieldValue& value() const;

protected:
    /// Stores value into the current record; throws EDatabaseError unless the data set is being
    /// edited or the field is read-only.
    void setValue(FieldValue value);
    const RegionalSettings& regionalSettings() const;
    virtual int defaultDisplayWidth() const { return 10; }
    [[noreturn]] void accessError(const char* typeName) const;

private:
    friend class TClientDataSet;

    TClientDataSet& m_dataSet;
    std::string m_fieldName;
    TFieldType m_dataType;
    int m_size;
    int m_index = -1;
    std::string m_displayLabel;
    int m_displayWidth = 0;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_required = false;
    bool m_persistent = true;
};

} // namespace vek
