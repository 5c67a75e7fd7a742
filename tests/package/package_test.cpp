// The Debian package, built by cpack from this build and unpacked into a
// temporary root with dpkg-deb: its files, its control fields, the programs
// run from there, and what desktop-file-validate, appstreamcli and lintian
// say of it.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace {

// The -1 stays when a program can't be started, runs out of time or crashes, so comparing exitCode
// with 0 catches all of these.
struct Outcome {
  int exitCode = -1;
  QString out, err;
};

// Runs program to its end (at most timeoutMs); exit code -1 when it did not end.
Outcome RunToEnd(const QString& program, const QStringList& arguments, int timeoutMs = 120000) {
  QProcess process;
  process.start(program, arguments);
  Outcome run;
  if (!process.waitForFinished(timeoutMs)) {
    // The second wait lets the killed process end before the QProcess is destroyed. Its output is
    // dropped, so a timeout shows an empty message.
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(process.readAllStandardError());
  // The exit code means nothing after a crash, so -1 is kept, though the output read so far is
  // still returned.
  if (process.exitStatus() == QProcess::NormalExit) run.exitCode = process.exitCode();
  return run;
}

std::string Shown(const Outcome& run) {
  return (run.out + run.err).toStdString();
}

// The suite setup fills dir_ and deb_ once, and the tests only read them, so they can run in any
// order.
class Package : public ::testing::Test {
 protected:
  // One package for all the tests: building it is the costly part.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<QTemporaryDir>();
    // The -B option sends the package into the temporary directory, leaving the build tree without
    // it. Packing gets 15 minutes instead of the usual two.
    const Outcome cpack = RunToEnd(
        "cpack", {"--config", BUILD_DIR "/CPackConfig.cmake", "-B", dir_->filePath("out")}, 900000);
    ASSERT_EQ(cpack.exitCode, 0) << Shown(cpack);
    const QStringList debs = QDir(dir_->filePath("out")).entryList({"*.deb"}, QDir::Files);
    ASSERT_EQ(debs.size(), 1) << Shown(cpack);
    deb_ = dir_->filePath("out/" + debs.front());
    // The -x option only extracts the files: nothing is installed and no maintainer scripts run,
    // so root rights aren't needed.
    const Outcome unpack = RunToEnd("dpkg-deb", {"-x", deb_, Root()});
    ASSERT_EQ(unpack.exitCode, 0) << Shown(unpack);
  }
  static void TearDownTestSuite() { dir_.reset(); }
  // deb_ stays empty when cpack fails or doesn't leave exactly one .deb, and each test then stops
  // here instead of failing on missing files.
  void SetUp() override { ASSERT_FALSE(deb_.isEmpty()) << "no package was built"; }

  static QString Root() { return dir_->filePath("root"); }
  // A failed dpkg-deb call typically gives an empty string, which the comparisons then report as a
  // wrong field.
  static QString Field(const char* name) {
    return RunToEnd("dpkg-deb", {"--field", deb_, name}).out.trimmed();
  }

  static inline std::unique_ptr<QTemporaryDir> dir_;
  static inline QString deb_;
};

TEST_F(Package, HoldsTheProgramsAndTheirFilesAndTheyRunFromThere) {
  for (const char* file :
       {"usr/bin/varvik", "usr/bin/rs485bus", "usr/share/applications/varvik.desktop",
        "usr/share/icons/hicolor/scalable/apps/varvik.svg",
        "usr/share/metainfo/org.varvik.varvik.metainfo.xml", "usr/share/man/man1/varvik.1.gz",
        "usr/share/man/man1/rs485bus.1.gz", "usr/share/doc/varvik/copyright",
        "usr/share/doc/varvik/changelog.gz", "usr/bin/varvik-sniff",
        "usr/share/man/man1/varvik-sniff.1.gz"})
    EXPECT_TRUE(QFileInfo::exists(Root() + "/" + file)) << file;
  // Wireshark finds the recorder in its extcap folder.
  const QFileInfo extcap(Root() + "/usr/lib/x86_64-linux-gnu/wireshark/extcap/varvik-sniff");
  EXPECT_TRUE(extcap.isSymLink());
  // Both sides are resolved because the temporary path may itself contain links. The link has to
  // lead to the copy inside the unpacked root; one with an absolute target would lead out of it.
  EXPECT_EQ(extcap.canonicalFilePath(),
            QFileInfo(Root() + "/usr/bin/varvik-sniff").canonicalFilePath());
  // Started through the link, as Wireshark would start it.
  const Outcome dlts = RunToEnd(extcap.filePath(), {"--extcap-dlts", "--extcap-interface", "x"});
  EXPECT_EQ(dlts.exitCode, 0) << Shown(dlts);
  EXPECT_TRUE(dlts.out.startsWith("dlt {number=252}")) << Shown(dlts);

  const Outcome version = RunToEnd(Root() + "/usr/bin/varvik", {"--version"});
  EXPECT_EQ(version.exitCode, 0) << Shown(version);
  EXPECT_EQ(version.out, "varvik " VARVIK_VERSION "\n");
  const Outcome help = RunToEnd(Root() + "/usr/bin/rs485bus", {"--help"});
  EXPECT_EQ(help.exitCode, 0) << Shown(help);
  EXPECT_TRUE(help.out.startsWith("Usage: rs485bus --dir DIR --nodes")) << Shown(help);
}

TEST_F(Package, ControlFieldsNameTheSectionTheLibrariesAndBothDescriptions) {
  EXPECT_EQ(Field("Package"), "varvik");
  EXPECT_EQ(Field("Version"), VARVIK_VERSION);
  EXPECT_EQ(Field("Section"), "electronics");
  // From dpkg-shlibdeps: the libraries the programs link, with versions.
  const QString depends = Field("Depends");
  for (const char* library : {"libqt6widgets6 (>=", "libqt6core6 (>=", "libc6 (>="})
    EXPECT_TRUE(depends.contains(library)) << library << " in " << depends.toStdString();
  const QStringList description = Field("Description").split('\n');
  // Besides the one-line synopsis, the long description must have at least three lines.
  ASSERT_GT(description.size(), 3);
  EXPECT_EQ(description.front(), "exercise serial links and RS-485 buses by hand");
}

TEST_F(Package, DesktopEntryAndMetainfoValidate) {
  const Outcome entry =
      RunToEnd("desktop-file-validate", {Root() + "/usr/share/applications/varvik.desktop"});
  EXPECT_EQ(entry.exitCode, 0) << Shown(entry);
  // The validator can exit with 0 and still print hints or warnings, so its output must be empty
  // as well.
  EXPECT_EQ(Shown(entry), "") << "hints and warnings too";
  // With --no-net the result doesn't depend on whether remote addresses can be reached.
  const Outcome metainfo =
      RunToEnd("appstreamcli", {"validate", "--no-net", "--strict",
                                Root() + "/usr/share/metainfo/org.varvik.varvik.metainfo.xml"});
  EXPECT_EQ(metainfo.exitCode, 0) << Shown(metainfo);
}

TEST_F(Package, LintianFindsNoErrors) {
  // Warnings don't change the exit code here, only errors do; running past the ten minutes gives
  // -1 and fails too.
  const Outcome lintian = RunToEnd("lintian", {"--fail-on", "error", deb_}, 600000);
  EXPECT_EQ(lintian.exitCode, 0) << Shown(lintian);
}

}  // namespace
