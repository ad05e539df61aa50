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
    /// written in the short date and long time formats of settings. fallbackFolder, when not
    /// empty, takes the records that cannot be written to folder (made when missing).
    ErrorLog(std::string folder, Clock clock, RegionalSettings settings,
             std::string fallbackFolder = {});

    /// Appends one record, whole or not at all: a write cut short is taken back, and the record
    /// goes to the log in the fallback folder instead. Never fails to its caller: when neither
    /// log can take it, the record is dropped. Safe against other processes appending at the
    /// same time: the file is created exclusively, so exactly one writer puts the equals line at
    /// its top, and each record goes out in one append. Only regular files are written: a named
    /// pipe, a folder or a link under the log's name counts as a log that cannot be written.
    void write(const std::string& description, const std::string& errorType,
               const std::string& focusedObject, const std::string& module) const noexcept;

    /// The file's path; empty when the folder is unknown.
    std::string path() const;
    /// The fallback log's path; empty without a fallback folder.
    std::string fallbackPath() const;

    /// The bytes of one record: with firstInFile the header of a new file, else the separator
    /// from the record before. Values are written unchanged, line breaks included.
    static std::string recordText(bool firstInFile, const std::string& dateTime,
                                  const std::string& description, const std::string& errorType,
                                  const std::string& focusedObject, const std::string& module);

private:
    std::string m_folder;
    std::string m_fallbackFolder;
    Clock m_clock;
    RegionalSettings m_settings;
};

/// The text of the information box that tells the user about a failure: its message, two
/// carriage returns and the advice to call the administrator.
std::string errorBoxText(const std::string& message);

} // namespace vek
