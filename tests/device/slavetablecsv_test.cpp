/*
 * Checks the CSV form of a slave table in both directions: text parsed into a table, and a table
 * saved to a file and loaded again. Parsing replaces the table as a whole when every line is good
 * and leaves it untouched otherwise. The functions that can fail return a problem, so a false
 * result means success.
 */
#include "device/slavetablecsv.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

namespace {

TEST(SlaveTableCsv, ReadsEveryKindInDecimalAndHex) {
  SlaveTable table;
  table.Set(SlaveTableKind::Holding, 99, 1);  // replaced by what the file holds
  // The text mixes both line endings, has a comment and an empty line to skip, puts spaces around
  // a field and ends without a line break.
  const auto problem = ParseSlaveTableCsv(
      "table,address,value\r\n"
      "# comment\n"
      "coil,0,1\n"
      "\n"
      "discrete, 0x10 , 0\n"
      "input,65535,0xFFFF\r\n"
      "holding,0x002A,1234",
      table);
  ASSERT_FALSE(problem) << problem->Text();
  SlaveTable expected;
  expected.Set(SlaveTableKind::Coil, 0, 1);
  expected.Set(SlaveTableKind::Discrete, 16, 0);
  expected.Set(SlaveTableKind::Input, 65535, 0xFFFF);
  expected.Set(SlaveTableKind::Holding, 42, 1234);
  EXPECT_EQ(table, expected);
}

TEST(SlaveTableCsv, ABadLineIsNamedAndNothingOfTheFileIsTaken) {
  struct Case {
    const char* line;
    const char* problem;
  };
  // Each line is put third in the file, after two good ones. That is why "holding,0,5" is a
  // duplicate, and why the header, accepted as the first line in the test above, is refused here
  // as an unknown table.
  const Case cases[] = {
      {"coil,1", "line 3: 3 fields expected (table,address,value), found 2"},
      {"coil,1,1,1", "line 3: 3 fields expected (table,address,value), found 4"},
      {"coils,1,1", "line 3: unknown table \"coils\" (coil, discrete, input or holding)"},
      {"holding,65536,1", "line 3: address \"65536\" is not a number from 0 to 65535"},
      {"holding,-1,1", "line 3: address \"-1\" is not a number from 0 to 65535"},
      {"holding,1,0x10000", "line 3: value \"0x10000\" is not a number from 0 to 65535"},
      {"holding,1,12a", "line 3: value \"12a\" is not a number from 0 to 65535"},
      {"holding,1,", "line 3: value \"\" is not a number from 0 to 65535"},
      {"coil,1,2", "line 3: value \"2\" is not a number from 0 to 1"},
      {"holding,0,5", "line 3: holding 0 given twice"},
      {"table,address,value", "line 3: unknown table \"table\" (coil, discrete, input or holding)"},
  };
  for (const Case& c : cases) {
    SlaveTable table;
    // Coil 7 is in none of the files, so it would be missing if the parser emptied the table
    // before it had checked every line.
    table.Set(SlaveTableKind::Coil, 7, 1);
    const SlaveTable before = table;
    // A good line follows the bad one too, so neither what comes before the problem nor what comes
    // after it may be taken.
    const auto problem = ParseSlaveTableCsv(
        std::string("holding,0,1\ninput,0,2\n") + c.line + "\ncoil,3,1\n", table);
    ASSERT_TRUE(problem) << c.line;
    EXPECT_EQ(problem->Text(), c.problem);
    EXPECT_EQ(problem->line, 3);
    EXPECT_EQ(table, before) << c.line;
  }
}

TEST(SlaveTableCsv, SavedFileLoadsAsTheSameTable) {
  QTemporaryDir dir;
  const std::string file = dir.path().toStdString() + "/table.csv";
  SlaveTable table;
  table.Set(SlaveTableKind::Coil, 3, 1);
  table.Set(SlaveTableKind::Discrete, 0, 0);
  table.Set(SlaveTableKind::Input, 10, 65535);
  table.Set(SlaveTableKind::Holding, 2, 42);
  // Set after register 2 but expected before it in the text: entries are written by address within
  // a kind, not in the order they were set.
  table.Set(SlaveTableKind::Holding, 1, 41);
  ASSERT_FALSE(SaveSlaveTableFile(file, table));
  SlaveTable loaded;
  ASSERT_FALSE(LoadSlaveTableFile(file, loaded));
  EXPECT_EQ(loaded, table);
  EXPECT_EQ(SlaveTableCsv(table),
            "table,address,value\ncoil,3,1\ndiscrete,0,0\ninput,10,65535\n"
            "holding,1,41\nholding,2,42\n");

  const auto missing = LoadSlaveTableFile(file + ".none", loaded);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->line, 0);
  EXPECT_EQ(loaded, table);
  // The folders do not exist, and saving reports that instead of creating them.
  EXPECT_TRUE(SaveSlaveTableFile(dir.path().toStdString() + "/no/such/folder.csv", table));
}

}  // namespace
