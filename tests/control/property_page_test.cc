// The design-time property page: its layout and its three operations.
#include "nimbo/property_page.h"

#include <gtest/gtest.h>

#include <memory>

#include "control/control_state.h"
#include "nimbo/error.h"
#include "nimbo/nimbo.h"

namespace nimbo {
namespace {

// Two label and text-box pairs stack in one column: all share left 90 and width 2700, the tops
// step down the page, and tab index equals list position.
TEST(PropertyPageTest, LayoutIsFourControlsInTabOrder) {
  PropertyPage page;
  EXPECT_EQ(page.Caption(), "Nimbo Properties");
  const auto& c = page.Controls();
  ASSERT_EQ(c.size(), 4u);
  const struct {
    const char* name;
    PageControl::Kind kind;
    const char* caption;
    int top, height;
  } want[] = {{"lblActivePort", PageControl::Kind::kLabel, "ActivePort:", 120, 240},
              {"txtActivePort", PageControl::Kind::kTextBox, "", 370, 330},
              {"lblDAMode", PageControl::Kind::kLabel, "DAMode:", 770, 240},
              {"txtDAMode", PageControl::Kind::kTextBox, "", 1020, 330}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c[i].name, want[i].name);
    EXPECT_EQ(c[i].kind, want[i].kind);
    EXPECT_EQ(c[i].caption, want[i].caption);
    EXPECT_EQ(c[i].left, 90);
    EXPECT_EQ(c[i].width, 2700);
    EXPECT_EQ(c[i].top, want[i].top);
    EXPECT_EQ(c[i].height, want[i].height);
    EXPECT_EQ(c[i].tab_index, i);
  }
}

class PropertyPageEditTest : public ::testing::Test {
 protected:
  // SelectionChanged loads the boxes from the first selected control, so it has to follow
  // SelectedControls.
  void SetUp() override {
    control_.InitProperties();
    page_.SelectedControls({&control_});
    page_.SelectionChanged();
  }
  std::shared_ptr<DesignTimeContainer> container_ = std::make_shared<DesignTimeContainer>();
  Nimbo control_{container_, nullptr};
  PropertyPage page_;
};

// Loading the boxes from the control is not an edit, so Changed stays false.
TEST_F(PropertyPageEditTest, NewControlShowsZeroes) {
  EXPECT_EQ(page_.Text("txtActivePort"), "0");
  EXPECT_EQ(page_.Text("txtDAMode"), "0");
  EXPECT_FALSE(page_.Changed());
}

TEST_F(PropertyPageEditTest, TypingAndApplyingStoresAndMarksTheFormChanged) {
  page_.Text("txtActivePort", "80");
  EXPECT_TRUE(page_.Changed());
  // ApplyChanges writes the boxes into the control, which reports the change to the container, and
  // then clears Changed.
  page_.ApplyChanges();
  EXPECT_EQ(control_.ActivePort(), 80);
  EXPECT_GT(container_->changes(), 0);
  EXPECT_FALSE(page_.Changed());
}

TEST_F(PropertyPageEditTest, FractionsRoundAndJunkIsRefused) {
  page_.Text("txtActivePort", "12.5");
  page_.ApplyChanges();
  // 12.5 rounds half to even to 12.
  EXPECT_EQ(control_.ActivePort(), 12);

  // DAMode is applied first: when it fails, ActivePort is not applied either.
  page_.Text("txtDAMode", "abc");
  page_.Text("txtActivePort", "80");
  try {
    page_.ApplyChanges();
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 13);
  }
  EXPECT_EQ(control_.DAMode(), 0);
  EXPECT_EQ(control_.ActivePort(), 12);
  // A failed apply leaves Changed set, so the typed edits stay pending.
  EXPECT_TRUE(page_.Changed());

  // When only ActivePort fails, DAMode has already been applied.
  page_.Text("txtDAMode", "7");
  page_.Text("txtActivePort", "99999");
  // 99999 is beyond int16, so ActivePort fails after DAMode was already stored.
  EXPECT_THROW(page_.ApplyChanges(), Error);
  EXPECT_EQ(control_.DAMode(), 7);
  EXPECT_EQ(control_.ActivePort(), 12);
}

// SelectionChanged is not called again here; ApplyChanges writes only to the first of the two
// selected controls, and the second keeps its initialised 0.
TEST_F(PropertyPageEditTest, OnlyTheFirstSelectedControlIsEdited) {
  Nimbo second(container_, nullptr);
  second.InitProperties();
  page_.SelectedControls({&control_, &second});
  page_.Text("txtDAMode", "5");
  page_.ApplyChanges();
  EXPECT_EQ(control_.DAMode(), 5);
  EXPECT_EQ(second.DAMode(), 0);
}

// With nothing selected SelectionChanged throws, and a box name that is not one of the four throws
// as well.
TEST(PropertyPageTest, NoSelectionAndUnknownBoxesAreErrors) {
  PropertyPage page;
  EXPECT_THROW(page.SelectionChanged(), Error);
  EXPECT_THROW(page.Text("txtOther", "1"), Error);
}

}  // namespace
}  // namespace nimbo
