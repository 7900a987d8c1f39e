// The picture record section on real SQLite record sets: the worked example byte for byte with
// the picture file compared byte for byte, which fields count as pictures, and the error paths
// that leave the page untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "report/section_writers.h"
#include "report_fixture.h"

namespace nimbo {
namespace {

using Lines = std::vector<std::string>;
using testing::ReadFile;

// Picture bytes that a text file would mangle: a NUL, a CR LF, bytes above 127.
constexpr char kPhotoHex[] = "89504E470D0A1A0A0000FF7F0D0A";
// kLogoHex goes into kPictureData as a SQLite hex blob literal, and kLogo below must hold the same
// bytes, since pic1 is compared with it byte for byte.
constexpr char kLogoHex[] = "474946383961FF00";

// The explicit length of 14 is needed because the literal holds NUL bytes, which would end a plain
// C string early.
const std::string kPhoto("\x89PNG\r\n\x1a\n\0\0\xff\x7f\r\n", 14);
const std::string kLogo("GIF89a\xff\0", 8);
// One NUL byte, what row 6 stores in imgLogo as X'00'; the tests expect it to be saved as a
// one-byte pic1.
const std::string kNul(1, '\0');

// Row 5 fills both blob columns. Row 6 leaves IMGPhoto and Image NULL and puts markup and an
// ampersand in Name for the escaping case. Image is a TEXT column whose name alone does not make
// it a picture field.
const std::string kPictureData =
    std::string(
        "CREATE TABLE products (ID INTEGER, IMGPhoto BLOB, imgLogo IMAGE,"
        " Name TEXT, Price CURRENCY, Image TEXT);"
        "INSERT INTO products VALUES (5, X'") +
    kPhotoHex + "', X'" + kLogoHex +
    "', 'Chair', 49.9, 'front.jpg'),"
    " (6, NULL, X'00', '<b>Desk</b> & co', 120, NULL);";

class PictureSectionTest : public testing::ReportTest {
 protected:
  PictureSectionTest() : ReportTest(kPictureData) {}

  // Opens sql, where an empty string gives a null record set, and runs the picture writer over it
  // with the control state s(). It returns what reached the page file, which is empty when the
  // section fails.
  std::string Write(const std::string& sql, const std::string& title, std::int32_t section,
                    std::int16_t form) {
    return WriteSection(sql, [&](TextFileWriter& page, std::shared_ptr<Recordset>& rs) {
      WritePictureSection(s(), page, rs, title, section, form);
    });
  }
  // Where the section saves the picture while the application folder is left as the fixture sets
  // it; the error test shows that the folder decides this path.
  std::filesystem::path Picture() const { return db_.dir() / "pic1"; }
};

// ROWSPAN=3 counts ID, Name and Price, the non-picture fields beside the picture cell. Section 8
// becomes TTL008 and TBL008, and Price 49.9 is written as 49.90 in a right-aligned hvr cell.
TEST_F(PictureSectionTest, WorkedExample) {
  EXPECT_EQ(Write("SELECT ID, IMGPhoto, Name, Price FROM products WHERE ID = 5", "Product", 8, 0),
            "<p id='TTL008' class=ph><img src='circle.gif'>  Product<table id='TBL008' border=1 "
            "width=100%><TR><TD VALIGN=TOP WIDTH=40% ROWSPAN=3><IMG SRC='pic1' WIDTH=100%></TD>"
            "<td class=hn>ID: </td><td class=hvr>5</td><tr><td class=hn>Name: </td>"
            "<td class=hvl>Chair</td><tr><td class=hn>Price: </td><td class=hvr>49.90</td><tr>"
            "</table><br>\r\n");
  EXPECT_EQ(ReadFile(Picture()), kPhoto);
  EXPECT_TRUE(events().empty());
}

// Form 3 with ID 5 gives the target ^000030000000005, with the form padded to five digits and the
// ID to ten. In the last case ORDER BY ID DESC makes row 6 the first record, so pic1 holds its NUL
// byte and ROWSPAN=2 counts ID and Name.
TEST_F(PictureSectionTest, WhichFieldsArePictures) {
  const std::string table = "<table id='TBL008' border=1 width=100%>";
  const std::string cell =
      "<TR><TD VALIGN=TOP WIDTH=40% ROWSPAN=3><IMG SRC='pic1' WIDTH=100%></TD>";
  const struct {
    const char* what;
    const char* sql;
    std::int16_t form;
    std::string want;
    const std::string* picture;  // what pic1 holds afterwards; null: no file
  } cases[] = {
      {"no picture field: no cell, no <TR>, every field still ends in <tr>",
       "SELECT ID, Name FROM products WHERE ID = 5", 0,
       table + "<td class=hn>ID: </td><td class=hvr>5</td><tr><td class=hn>Name: </td>"
               "<td class=hvl>Chair</td><tr>",
       nullptr},
      {"'Image' is no picture field", "SELECT Image, Name FROM products WHERE ID = 5", 0,
       table + "<td class=hn>Image: </td><td class=hvl>front.jpg</td><tr><td class=hn>Name: </td>"
               "<td class=hvl>Chair</td><tr>",
       nullptr},
      {"two picture fields: two cells, pic1 holds the second",
       "SELECT IMGPhoto, Name, imgLogo, Price FROM products WHERE ID = 5", 0,
       table + cell + cell +
           "<td class=hn>Name: </td><td class=hvl>Chair</td><tr><td class=hn>Price: </td>"
           "<td class=hvr>49.90</td><tr>",
       &kLogo},
      {"the entry form link as in the record form",
       "SELECT ID, IMGPhoto, Name, 'x' AS \" Note \" FROM products WHERE ID = 5", 3,
       table + cell +
           "<td class=hn>ID: </td><td class=hvr><a href='^000030000000005'>Click to Open Entry "
           "Form . . .</a></td><tr><td class=hn>Name: </td><td class=hvl>Chair</td><tr>"
           "<td class=hn>Note: </td><td class=hvl>x</td><tr>",
       &kPhoto},
      {"a picture as the only field spans no rows", "SELECT IMGPhoto FROM products WHERE ID = 5", 0,
       table + "<TR><TD VALIGN=TOP WIDTH=40% ROWSPAN=0><IMG SRC='pic1' WIDTH=100%></TD>", &kPhoto},
      {"values are escaped, the first record only",
       "SELECT ID, Name, imgLogo FROM products "
       "ORDER BY ID DESC",
       0,
       table + "<TR><TD VALIGN=TOP WIDTH=40% ROWSPAN=2><IMG SRC='pic1' WIDTH=100%></TD>"
               "<td class=hn>ID: </td><td class=hvr>6</td><tr><td class=hn>Name: </td>"
               "<td class=hvl>&lt;b&gt;Desk&lt;/b&gt; &amp; co</td><tr>",
       &kNul},
  };
  // pic1 is removed before each case, so a file left by an earlier case can neither pass the
  // content check nor fail the no-file check.
  for (const auto& c : cases) {
    std::filesystem::remove(Picture());
    // An empty title writes no title paragraph, so each expected text starts at the table.
    EXPECT_EQ(Write(c.sql, "", 8, c.form), c.want + "</table><br>\r\n") << c.what;
    if (c.picture == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(Picture())) << c.what;
    } else {
      EXPECT_EQ(ReadFile(Picture()), *c.picture) << c.what;
    }
  }
  EXPECT_TRUE(events().empty());
}

TEST_F(PictureSectionTest, AFailedSaveWritesNothingAndKeepsAnEarlierPicture) {
  // The second picture field is null: the first was saved before the stream refused it.
  EXPECT_EQ(Write("SELECT ID, imgLogo, IMGPhoto, Name FROM products WHERE ID = 6", "Product", 8, 0),
            "");
  // imgLogo comes first in the query, so row 6's zero byte is already in pic1 when IMGPhoto turns
  // out NULL, even though the page stays empty.
  EXPECT_EQ(ReadFile(Picture()), kNul);
  ASSERT_EQ(events().size(), 1u);
  // Only the error number is pinned, not the text after it.
  EXPECT_TRUE(events()[0].starts_with("BlaBla|Error: 3001, ")) << events()[0];

  // A folder that cannot take the file: the classic description, then the path and the reason.
  b_.events->lines.clear();
  // A folder that does not exist makes the save fail with error 3004, followed by a second event
  // that names the full path and the reason.
  b_.control.ApplicationFolder((db_.dir() / "missing").string());
  EXPECT_EQ(Write("SELECT ID, IMGPhoto FROM products WHERE ID = 5", "Product", 8, 0), "");
  EXPECT_EQ(events(), (Lines{"BlaBla|Error: 3004, Write to file failed.",
                             "BlaBla|" + (db_.dir() / "missing" / "pic1").string() +
                                 ": cannot write (No such file or directory)"}));
}

// On a full disk the picture cannot be saved: the section writes nothing, and the earlier
// picture stays whole for the page that shows it.
TEST_F(PictureSectionTest, AFullDiskKeepsTheEarlierPictureWhole) {
  // A 64 KiB scratch file system; where it cannot be mounted, the test is skipped with the reason
  // it gives.
  testing::ScratchMount disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  testing::WriteFile(disk / "pic1", kLogo);
  // The earlier picture is written before the disk is filled, so only the new save lacks room.
  disk.Fill();
  b_.control.ApplicationFolder(disk.path().string());
  EXPECT_EQ(Write("SELECT ID, IMGPhoto FROM products WHERE ID = 5", "Product", 8, 0), "");
  // pic1 still holds the logo, so the failed save neither truncated nor partly overwrote it.
  EXPECT_EQ(ReadFile(disk / "pic1"), kLogo);
  // Only the filler and pic1 remain, so the failed save leaves no other file in the folder.
  EXPECT_EQ(testing::FileNames(disk.path()), (Lines{"filler", "pic1"}));
  ASSERT_EQ(events().size(), 2u);
  EXPECT_EQ(events()[0], "BlaBla|Error: 3004, Write to file failed.");
  EXPECT_EQ(events()[1],
            "BlaBla|" + (disk / "pic1").string() + ": cannot write (No space left on device)");
}

TEST_F(PictureSectionTest, QuietAndErrorPathsAsInTheRecordForm) {
  // ID 0 matches no row, so nothing is written, and the blank record set event carries the title
  // as passed, colon included.
  EXPECT_EQ(Write("SELECT * FROM products WHERE ID = 0", "Product:", 8, 0), "");
  EXPECT_EQ(events(), Lines{"BlaBla|Blank Recordset: Product:"});

  b_.events->lines.clear();
  // A record count of -1 ends the section quietly, with no page text, no picture file and no
  // event.
  auto uncountable =
      std::make_shared<testing::RecordCountOverride>(Open("SELECT * FROM products"), -1);
  EXPECT_EQ(WriteSection(uncountable,
                         [&](TextFileWriter& page, std::shared_ptr<Recordset>& rs) {
                           WritePictureSection(s(), page, rs, "Product", 8, 0);
                         }),
            "");
  EXPECT_FALSE(std::filesystem::exists(Picture()));
  EXPECT_TRUE(events().empty());

  // No record set (the read failed), and a title to complete without a selected node.
  EXPECT_EQ(Write("", "Product", 8, 0), "");
  // With no node selected, the title ending in ':' cannot be completed, which gives the same error
  // 91 as the missing record set.
  SelectNothing();
  EXPECT_EQ(Write("SELECT ID, IMGPhoto FROM products WHERE ID = 5", "Product:", 8, 0), "");
  EXPECT_EQ(events(), (Lines{"BlaBla|Error: 91, Object variable or With block variable not set",
                             "BlaBla|Error: 91, Object variable or With block variable not set"}));
}

// Two rows come back in ID order. Reading ID 5 after the writer has run shows that the record set
// is left on its first record.
TEST_F(PictureSectionTest, TheRecordSetStaysOnItsFirstRecord) {
  std::shared_ptr<Recordset> rs = Open("SELECT ID, IMGPhoto FROM products ORDER BY ID");
  WriteSection(rs, [&](TextFileWriter& page, std::shared_ptr<Recordset>& r) {
    WritePictureSection(s(), page, r, "", 8, 0);
  });
  EXPECT_EQ(rs->Fields().Item("ID").Value().ToLong(), 5);
}

}  // namespace
}  // namespace nimbo
