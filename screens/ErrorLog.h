#pragma once

#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"

#include <functional>
#include <string>

namespace vek {

/// The error log "VEKError.log" of one folder: plain Windows-1252 text with CR LF line ends that
/// only grows. Each failure appends one record of five labelled lines; the first record of the
/// file stands under a line of equals signs, every later one under an empty line, a line of
/// hyphens and an empty line.
class ErrorLog
{
public:
    using Clock = std::function<TDateTime()>;

    static constexpr const char* kFileName = "VEKError.log";

    /// folder is where the file lies, with or without a trailing "/"; an empty folder (an
    /// unknown one) makes write() do nothing. clock gives the date and time of each record,
    /// written in the short date and long time formats of settings.
    ErrorLog(std::string folder, Clock clock, RegionalSettings settings);

    /// Appends one record. Never fails to its caller: any failure to open, create or write the
    /// file ends it silently, possibly with the record cut short. Safe against other processes
    /// appending at the same time: the file is created exclusively, so exactly one writer puts
    /// the equals line at its top, and each record goes out in one append.
    void write(const std::string& description, const std::string& errorType,
               const std::string& focusedObject, const std::string& module) const noexcept;

    /// The file's path; empty when the folder is unknown.
    std::string path() const;

    /// The bytes of one record: with firstInFile the header of a new file, else the separator
    /// from the record before. Values are written unchanged, line breaks included.
    static std::string recordText(bool firstInFile, const std::string& dateTime,
                                  const std::string& description, const std::string& errorType,
                                  const std::string& focusedObject, const std::string& module);

private:
    std::string m_folder;
    Clock m_clock;
    RegionalSettings m_settings;
};

/// The text of the information box that tells the user about a failure: its message, two
/// carriage returns and the advice to call the administrator.
std::string errorBoxText(const std::string& message);

} // namespace vek
