#include "screens/ErrorLog.h"

#include "platform/core/base/AppendFile.h"
#include "platform/core/base/AtomicFile.h"
#include "platform/core/text/DateTimeConversions.h"

namespace vek {
namespace {

constexpr std::size_t kLabelWidth = 21;
constexpr const char* kLineEnd = "\r\n";

void appendLine(std::string& text, const char* label, const std::string& value)
{
    std::string padded = label;
    if (padded.size() < kLabelWidth)
        padded.append(kLabelWidth - padded.size(), '.');
    text += padded;
    text += ": ";
    text += value;
    text += kLineEnd;
}

std::string logIn(const std::string& folder)
{
    if (folder.empty())
        return {};
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    return path + ErrorLog::kFileName;
}

} // namespace

ErrorLog::ErrorLog(std::string folder, Clock clock, RegionalSettings settings,
                   std::string fallbackFolder)
    : m_folder(std::move(folder)), m_fallbackFolder(std::move(fallbackFolder)),
      m_clock(std::move(clock)), m_settings(std::move(settings))
{
}

std::string ErrorLog::path() const
{
    return logIn(m_folder);
}

std::string ErrorLog::fallbackPath() const
{
    return logIn(m_fallbackFolder);
}

std::string ErrorLog::recordText(bool firstInFile, const std::string& dateTime,
                                 const std::string& description, const std::string& errorType,
                                 const std::string& focusedObject, const std::string& module)
{
    std::string text;
    if (firstInFile) {
        text.append(62, '=');
        text += kLineEnd;
        text += kLineEnd;
    } else {
        text += kLineEnd;
        text.append(62, '-');
        text += kLineEnd;
        text += kLineEnd;
    }
    appendLine(text, "DATA/HORA", dateTime);
    appendLine(text, "Tipo de Erro", errorType);
    appendLine(text, "Descri\xE7\xE3o", description);
    appendLine(text, "Objeto com foco", focusedObject);
    appendLine(text, "M\xF3"
                     "dulo",
               module);
    text += kLineEnd;
    return text;
}

void ErrorLog::write(const std::string& description, const std::string& errorType,
                     const std::string& focusedObject, const std::string& module) const noexcept
{
    try {
        if (path().empty() || !m_clock)
            return;
        const std::string dateTime = dateTimeToStr(m_clock(), m_settings);
        const auto appendTo = [&](const std::string& file) {
            // The writer that creates the file puts the equals line at its top; one that opened
            // the file in that moment waits for that first record. A regular file that stays
            // empty (left so by a crash, say) is appended to after the wait.
            const AppendFile log(file);
            if (!log.isOpen())
                return false;
            if (!log.created())
                log.waitWhileEmpty(std::chrono::milliseconds(100));
            return log.append(
                recordText(log.created(), dateTime, description, errorType, focusedObject, module));
        };
        if (appendTo(path()) || m_fallbackFolder.empty())
            return;
        makeFolders(m_fallbackFolder);
        appendTo(fallbackPath());
    } catch (...) {
        // Writing the log must never add a failure of its own to the one being reported.
    }
}

std::string errorBoxText(const std::string& message)
{
    return message + "\r\rPara mais informa\xE7\xF5"
                     "es fale com o Administrador do Sistema";
}

} // namespace vek
