#pragma once

#include "platform/core/dataset/Field.h"

namespace vek {

/// A field of bytes: the blob types (ftBlob, ftMemo, ftGraphic ... ftOraClob) and ftBytes,
/// ftVarBytes. The value is the bytes as they are; asString gives them unchanged (for a memo,
/// its Windows-1252 text). size() is the declared byte width of ftBytes and ftVarBytes, else 0.
class TBlobField : public TField
{
public:
    TBlobField(TClientDataSet& dataSet, std::string fieldName, TFieldType dataType = ftBlob,
               int size = 0);

    std::string asString() const override;
    /// Stores the bytes; empty text sets null.
    void setAsString(const std::string& value) override;
    /// A memo shows its text; other blobs show "(BLOB)" or "(GRAPHIC)" as the platform does.
    std::string displayText() const override;

protected:
    int defaultDisplayWidth() const override { return 10; }
};

} // namespace vek
