// The track menu as the right button opens it on a track's number: natively the menu is answered
// by a chooser that picks an item by its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/edit_menu.h"
#include "app/edit_menu_posix.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/hit_test.h"
#include "songview/name_editor.h"
#include "songview/song_view.h"
#include "songview/track_conversions.h"
#include "tests/songview/song_window_fixture.h"

namespace {

class TrackMenu : public corvina_test::SongWindowFixture {
 protected:
  void TearDown() override {
    SetContextMenuChooser(nullptr);
    SongWindowFixture::TearDown();
  }
  static TrackRecord& Effect(int t, int code) {
    TrackRecord& r = MakeTrack(t, 3);
    r.SubKind = static_cast<uint8_t>(code);
    return r;
  }
};

// What the track menu showed last, and the text of the item to choose from it.
std::vector<std::string> g_menuShown;
std::string g_menuChoice;

int ChooseFromTrackMenu(const ContextMenuModel& model) {
  g_menuShown.clear();
  int id = 0;
  for (int i = 0; i < model.count; ++i) {
    g_menuShown.emplace_back(model.items[i].id ? model.items[i].text : "--");
    if (model.items[i].id && g_menuChoice == model.items[i].text) id = model.items[i].id;
  }
  return id;
}

// A right click on a track's number opens the track menu; the item named choice is chosen.
void RightClickNumber(int track, const std::string& choice) {
  g_menuChoice = choice;
  g_menuShown.clear();
  SetContextMenuChooser(ChooseFromTrackMenu);
  const int y = GridTop + track * SongSettings.RowHeight + 5;
  int x = -1;
  for (int i = 0; i < 400 && x < 0; ++i)
    if (TrackAtNumberColumn(i, y) == track) x = i;
  ASSERT_GE(x, 0);
  SongWindowRightClick(x, y);
  SetContextMenuChooser(nullptr);
}

TEST_F(TrackMenu, TheTrackMenuOffersTheNameAndTheConversionsAndCarriesThemOut) {
  MakeTrack(0, 0, "loop.wav");
  Effect(1, 98).AutomationTarget = 4;
  SongHead.HighestUsedTrack = 1;
  RecomputeShownTracks();
  RightClickNumber(1, "Track 1 Audio Effect");
  EXPECT_EQ(g_menuShown, (std::vector<std::string>{"Track 2 Name...", "--", "Track 1 Audio Effect"}));
  EXPECT_STREQ(Track(1).Name, "Compressor");
  RightClickNumber(1, "Track 2 Name...");
  EXPECT_STREQ(NameEditorCaption(), "Track 2 Name");
  CommitNameEditor();
  RightClickNumber(3, "");
  EXPECT_TRUE(g_menuShown.empty()) << "a free row has no track menu";
}

}  // namespace
