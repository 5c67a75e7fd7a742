#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  // Widget tests need no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Settings that find no other place go to a folder of this run, never to
  // the settings of the user who runs the tests.
  const QTemporaryDir userSettings;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(userSettings.path()));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
