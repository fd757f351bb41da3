// The exported media playlist read by an outside XML parser (python3's xml.etree): the file is
// well-formed and gives back every entry's path and title as they were, whatever characters
// they hold.
#include <gtest/gtest.h>

#include <string>

#include "browser/playlist.h"
#include "tests/support/test_support.h"

TEST(MediaPlaylistXml, AnOutsideParserReadsEveryPathAndTitleBack) {
  MediaPlaylistItem items[] = {
      {"c:\\music\\rock & roll <live>.wav", "Rock \"n\" Roll's", 3725},
      {"c:\\music\\a'b\"c>d.mp3", "<Intro> & More", 59},
      {"c:\\plain\\song.mid", "Song", 0},
  };
  corvina_test::TempFolder folder;
  const std::string path = folder.File("list.asx");
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, BuildMediaPlaylist("Set & <One>", items, 3)));
  const std::string read = corvina_test::CommandOutput(
      "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
      "print(r.find('Param').get('Value')); "
      "[print(e.find('REF').get('HREF') + '|' + e.find('TITLE').text) for e in r.iter('ENTRY')]\" '" +
      path + "' 2>&1");
  EXPECT_EQ(read,
            "Set & <One>\n"
            "c:\\music\\rock & roll <live>.wav|Rock \"n\" Roll's\n"
            "c:\\music\\a'b\"c>d.mp3|<Intro> & More\n"
            "c:\\plain\\song.mid|Song\n");
}
