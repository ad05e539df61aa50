#pragma once

#include <string>

namespace vek::test {

/// Gives the calling process a mount namespace of its own, so that the file systems a test
/// mounts are seen by it and its children only and vanish with it. Must run while the process
/// has one thread (first thing in main). Returns false, with the reason in why, when the
/// system refuses (no root, no CAP_SYS_ADMIN, a container that forbids it).
bool enterPrivateMountNamespace(std::string& why);

/// Whether enterPrivateMountNamespace succeeded in this process, and if not, why.
bool privateMountNamespace(std::string* why = nullptr);

/// A small tmpfs mounted on a new folder of the run's temporary folder, unmounted and removed
/// when the guard goes. Needs the private mount namespace.
class SmallTmpfs
{
public:
    /// Mounts size kilobytes; throws std::runtime_error when the mount fails.
    SmallTmpfs(const std::string& name, int kilobytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    const std::string& path() const { return m_path; }

    /// Mounts it again read-only (the files stay, nothing can be written, by root neither).
    void makeReadOnly();
    /// Fills it up to the last byte with a file of its own.
    void fill();

private:
    std::string m_path;
};

} // namespace vek::test
