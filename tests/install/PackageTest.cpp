// The Debian packages the build makes, read with dpkg-deb: their files, their dependencies and
// their conffile, without installing them.
#include "support/ProgramRun.h"
#include "support/RowName.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vek::test::runCommand;
using vek::test::shellQuoted;

// The package file of a name in the packages folder, or an empty string.
std::string packageFile(const std::string& package)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(VEK_PACKAGE_DIR, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(package + "_", 0) == 0 && entry.path().extension() == ".deb")
            return entry.path().string();
    }
    return {};
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// The paths a package holds ("./usr/bin/x" as "/usr/bin/x"), directories with their slash.
std::vector<std::string> packageFiles(const std::string& deb)
{
    std::vector<std::string> paths;
    for (const std::string& line : lines(runCommand("dpkg-deb -c " + shellQuoted(deb)).out)) {
        const auto start = line.find(" ./");
        if (start != std::string::npos)
            paths.push_back(line.substr(start + 2));
    }
    return paths;
}

struct Package
{
    const char* name;
    const char* package;
    std::vector<std::string> files;     ///< paths it must hold
    std::vector<std::string> libraries; ///< runtime packages it must depend on (the embedded
                                        ///< engine, which no linked library names, among them)
};

std::vector<std::string> webserverFiles()
{
    std::vector<std::string> files = {
        "/usr/bin/vek-webserver",
        "/usr/lib/sysusers.d/vek-webserver.conf",
        "/usr/share/man/man1/vek-webserver.1.gz",
        "/usr/share/doc/vek-webserver/copyright",
        "/usr/share/doc/vek-webserver/changelog.Debian.gz",
        "/usr/share/doc/vek-webserver/haproxy/vek.cfg",
    };
    if (VEK_HAS_WEBSERVER_UNIT)
        files.push_back("/lib/systemd/system/vek-webserver.service");
    if (VEK_HAS_WEBSERVER_CONFIG)
        files.push_back("/etc/vek/vek-webserver.ini");
    return files;
}

const Package kPackages[] = {
    {"Deliveries",
     "vek-deliveries",
     {"/usr/bin/vek-host", "/usr/bin/vek-demo-db", "/usr/bin/vek-packet",
      "/usr/lib/" VEK_LIBRARY_ARCHITECTURE "/vek/libSarvel.so", "/usr/share/man/man1/vek-host.1.gz",
      "/usr/share/man/man1/vek-demo-db.1.gz", "/usr/share/man/man1/vek-packet.1.gz",
      "/usr/share/doc/vek-deliveries/copyright",
      "/usr/share/doc/vek-deliveries/changelog.Debian.gz"},
     // The fonts the screen's and the report's texts are measured in and the host's own
     // window's sans-serif, which no library names.
     {"libfbclient2", "firebird3.0-server-core", "libqt6widgets6", "libcurl4", "zlib1g",
      "fonts-liberation", "fonts-dejavu-core"}},
    {"Webserver", "vek-webserver", webserverFiles(),
     {"libfbclient2", "firebird3.0-server-core", "firebird3.0-server"}},
};

using vek::test::byName;

class DebianPackage : public ::testing::TestWithParam<Package>
{
protected:
    void SetUp() override
    {
        m_deb = packageFile(GetParam().package);
        ASSERT_FALSE(m_deb.empty())
            << "no " << GetParam().package << " package in " VEK_PACKAGE_DIR;
    }

    std::string m_deb;
};

TEST_P(DebianPackage, HoldsItsFilesAndNoTestTool)
{
    const std::vector<std::string> files = packageFiles(m_deb);
    for (const std::string& expected : GetParam().files)
        EXPECT_NE(std::find(files.begin(), files.end(), expected), files.end())
            << m_deb << " lacks " << expected;
    // Test programs, benchmarks and build leftovers stay out of the packages.
    static const std::regex foreign("(tst_|vek-test-|_tests$|_bench$|fuzz|\\.a$|\\.o$|"
                                    "firebird-fixture|/tmp/|/home/)");
    for (const std::string& file : files)
        EXPECT_FALSE(std::regex_search(file, foreign)) << m_deb << " holds " << file;
}

TEST_P(DebianPackage, DependsOnRuntimeLibrariesOnly)
{
    const auto depends = runCommand("dpkg-deb -f " + shellQuoted(m_deb) + " Depends");
    ASSERT_EQ(depends.status, 0);
    ASSERT_FALSE(depends.out.empty()) << "no Depends: shlibdeps did not run";
    EXPECT_EQ(depends.out.find("-dev"), std::string::npos) << depends.out;
    // Nothing of a test library at run time: the demo host drives its session with Qt's events.
    EXPECT_EQ(depends.out.find("libqt6test"), std::string::npos) << depends.out;
    for (const std::string& library : GetParam().libraries)
        EXPECT_TRUE(std::regex_search(depends.out, std::regex("(^|[ ,])" + library + "( |,|$)")))
            << "Depends lacks " << library << ": " << depends.out;
}

INSTANTIATE_TEST_SUITE_P(Built, DebianPackage, ::testing::ValuesIn(kPackages), byName);

class WebserverPackage : public DebianPackage
{
};

// The configuration is a conffile: an admin's edits survive an upgrade.
TEST_P(WebserverPackage, MarksItsConfigurationAsConffile)
{
    if (!VEK_HAS_WEBSERVER_CONFIG)
        GTEST_SKIP() << "the web server's default configuration is not in the source tree";
    const auto conffiles = runCommand("dpkg-deb -I " + shellQuoted(m_deb) + " conffiles");
    ASSERT_EQ(conffiles.status, 0);
    EXPECT_EQ(conffiles.out, "/etc/vek/vek-webserver.ini\n");
}

// The maintainer script makes the server's account, with systemd-sysusers or without systemd.
TEST_P(WebserverPackage, PostinstMakesItsAccount)
{
    const auto postinst = runCommand("dpkg-deb -I " + shellQuoted(m_deb) + " postinst");
    ASSERT_EQ(postinst.status, 0);
    EXPECT_NE(postinst.out.find("systemd-sysusers vek-webserver.conf"), std::string::npos);
    EXPECT_NE(postinst.out.find("useradd --system"), std::string::npos);
    const auto syntax = runCommand("dpkg-deb -I " + shellQuoted(m_deb) + " postinst | sh -n 2>&1");
    EXPECT_EQ(syntax.status, 0) << syntax.out;
}

// The unit as packaged: systemd's own review rates its exposure 3.0 or lower, and its checks of
// the unit find nothing to say (the program it starts taken from the package).
TEST_P(WebserverPackage, UnitIsConfinedAndPassesSystemdChecks)
{
    if (!VEK_HAS_WEBSERVER_UNIT)
        GTEST_SKIP() << "the web server's unit is not in the source tree";
    ASSERT_EQ(runCommand("command -v systemd-analyze >/dev/null").status, 0)
        << "systemd-analyze is not installed, though scripts/install-deps.sh installs systemd";
    const std::string root = vek::test::tempDir() + "/unpacked-webserver";
    ASSERT_EQ(runCommand("dpkg-deb -x " + shellQuoted(m_deb) + " " + shellQuoted(root)).status, 0);
    const std::string unit = root + "/lib/systemd/system/vek-webserver.service";

    const auto review =
        runCommand("systemd-analyze security --offline=yes " + shellQuoted(unit) + " 2>&1");
    std::smatch level;
    ASSERT_TRUE(std::regex_search(review.out, level,
                                  std::regex("Overall exposure level for [^:]+: ([0-9.]+)")))
        << review.out;
    std::cout << "systemd-analyze security: exposure " << level[1] << "\n";
    EXPECT_LE(std::stod(level[1]), 3.0) << review.out;

    const std::string checked = vek::test::tempDir() + "/vek-webserver.service";
    ASSERT_EQ(runCommand("sed 's|/usr/bin/vek-webserver|" + root + "/usr/bin/vek-webserver|' " +
                         shellQuoted(unit) + " > " + shellQuoted(checked))
                  .status,
              0);
    const auto verify = runCommand("systemd-analyze verify " + shellQuoted(checked) + " 2>&1");
    EXPECT_EQ(verify.status, 0) << verify.out;
    EXPECT_EQ(verify.out, "") << "systemd-analyze verify has warnings";
}

INSTANTIATE_TEST_SUITE_P(Built, WebserverPackage, ::testing::Values(kPackages[1]), byName);

// The packaged programs, unpacked as dpkg lays them out: vek-demo-db makes a database and
// vek-host, with no module beside it, loads the one in its library folder and runs its
// scripted session on it.
TEST(PackagedPrograms, HostLoadsTheModuleOfItsLibraryFolder)
{
    const std::string deb = packageFile("vek-deliveries");
    ASSERT_FALSE(deb.empty());
    const std::string root = vek::test::tempDir() + "/unpacked";
    ASSERT_EQ(runCommand("dpkg-deb -x " + shellQuoted(deb) + " " + shellQuoted(root)).status, 0);
    const std::string bin = root + "/usr/bin/";
    ASSERT_FALSE(std::filesystem::exists(bin + "libSarvel.so"));
    const std::string database = vek::test::tempDir() + "/packaged.fdb";
    const auto made =
        runCommand(shellQuoted(bin + "vek-demo-db") + " " + shellQuoted(database) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    const std::string out = vek::test::tempDir() + "/packaged-demo";
    const auto session = runCommand(
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM VEK_INI=" +
        shellQuoted(out + ".ini") + " " + shellQuoted(bin + "vek-host") + " --database " +
        shellQuoted(database) + " --demo " + shellQuoted(out) + " 2>&1");
    EXPECT_EQ(session.status, 0) << session.out;
    EXPECT_NE(session.out.find("SetLibOpen 1"), std::string::npos) << session.out;
    EXPECT_GT(std::filesystem::file_size(out + "/report.pdf"), 1000u) << session.out;
}

// lintian finds no error in either package (warnings are allowed).
TEST_P(DebianPackage, LintianReportsNoError)
{
    ASSERT_EQ(runCommand("command -v lintian >/dev/null").status, 0)
        << "lintian is not installed, though scripts/install-deps.sh installs it";
    const auto run = runCommand("lintian --no-tag-display-limit " + shellQuoted(m_deb) + " 2>&1");
    for (const std::string& line : lines(run.out))
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
}

} // namespace
