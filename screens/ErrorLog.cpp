#include "screens/ErrorLog.h"

#include "platform/core/text/DateTimeConversions.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Closes the descriptor on every way out.
class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    ~FileDescriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// A writer that has just created the file is about to put its first record in. Another one
// that opened the file in that moment waits for it, so that the equals line stays at the top.
// A regular file that stays empty (left so by a crash, say) is appended to after the wait.
void waitForFirstRecord(int descriptor)
{
    constexpr int kTries = 100;
    const timespec pause{0, 1'000'000};
    for (int attempt = 0; attempt < kTries; ++attempt) {
        struct stat status{};
        if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > 0)
            return;
        ::nanosleep(&pause, nullptr);
    }
}

void writeAll(int descriptor, const std::string& text)
{
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (written == 0)
            return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace

ErrorLog::ErrorLog(std::string folder, Clock clock, RegionalSettings settings)
    : m_folder(std::move(folder)), m_clock(std::move(clock)), m_settings(std::move(settings))
{
}

std::string ErrorLog::path() const
{
    if (m_folder.empty())
        return {};
    std::string path = m_folder;
    if (path.back() != '/')
        path += '/';
    return path + kFileName;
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
        const std::string file = path();
        if (file.empty() || !m_clock)
            return;
        const std::string dateTime = dateTimeToStr(m_clock(), m_settings);

        // Creating the file exclusively decides, among all writers, which one writes the header.
        bool firstInFile = true;
        int descriptor =
            ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno == EEXIST) {
            firstInFile = false;
            descriptor = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        }
        if (descriptor < 0)
            return;
        const FileDescriptor owner(descriptor);
        if (!firstInFile)
            waitForFirstRecord(descriptor);
        // One write per record: appends of other processes land before or after it, never
        // inside it.
        writeAll(descriptor,
                 recordText(firstInFile, dateTime, description, errorType, focusedObject, module));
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
