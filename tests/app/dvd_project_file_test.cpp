// The DVD project file: dvdauthor's elements in their places, a titleset per video format with its
// streams and languages, a pgc per title, chapters in dvdauthor's time form, names escaped, and the
// file replaced as a whole.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "app/dvd_project_file.h"
#include "app/status_file.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"

namespace {
// Shared by three tests that lean on its shape: no titleset has a sub-picture stream, and the last
// titleset can be popped to leave a shorter but still valid series. The third audio stream has an
// empty language, which must come out as an element with no lang attribute.
dvd_series format_change_series() {
  dvd_series series;
  dvd_titleset wide{{720, 576, true, true},
                    {{dvd_audio_format::mp2, "de"}, {dvd_audio_format::ac3, "en"}, {dvd_audio_format::mp2, ""}},
                    {},
                    {}};
  // the second title begins after a -retry gap
  wide.titles.push_back({{{"vts_01_1.vob", {0, 300.44}}, {"vts_01_2.vob", {0}}}});
  // 3723.5 s is 1 h, 2 min and 3.5 s, expected as 1:02:03.500, so this one value covers the hours
  // and the zero padding of minutes and seconds.
  wide.titles.push_back({{{"vts_01_3.vob", {0, 3723.5}}}});
  dvd_titleset narrow{{704, 480, false, false}, {{dvd_audio_format::ac3, "fr"}}, {}, {}};
  // The path holds an ampersand, quotes and angle brackets, each of which would break the XML
  // attribute if written raw.
  narrow.titles.push_back({{{"/video/a&b \"<news>\"_4.vob", {0}}}});
  series.titlesets = {wide, narrow};
  return series;
}

TEST(DvdProjectFile, TitlesetPerFormatTitlePerStretch) {
  // The whole text is compared, so indentation and element order count too. The menu format is pal
  // although the second titleset is ntsc.
  EXPECT_EQ(format_dvd_project(format_change_series()),
            "<dvdauthor>\n"
            "  <vmgm>\n"
            "    <fpc>jump title 1;</fpc>\n"
            "    <menus>\n"
            "      <video format=\"pal\"/>\n"
            "    </menus>\n"
            "  </vmgm>\n"
            "  <titleset>\n"
            "    <titles>\n"
            "      <video format=\"pal\" aspect=\"16:9\" resolution=\"720x576\"/>\n"
            "      <audio format=\"mp2\" lang=\"de\"/>\n"
            "      <audio format=\"ac3\" lang=\"en\"/>\n"
            "      <audio format=\"mp2\"/>\n"
            "      <pgc>\n"
            "        <vob file=\"vts_01_1.vob\" chapters=\"0:00:00.000,0:05:00.440\"/>\n"
            "        <vob file=\"vts_01_2.vob\" chapters=\"0:00:00.000\"/>\n"
            "      </pgc>\n"
            "      <pgc>\n"
            "        <vob file=\"vts_01_3.vob\" chapters=\"0:00:00.000,1:02:03.500\"/>\n"
            "      </pgc>\n"
            "    </titles>\n"
            "  </titleset>\n"
            "  <titleset>\n"
            "    <titles>\n"
            "      <video format=\"ntsc\" aspect=\"4:3\" resolution=\"704x480\"/>\n"
            "      <audio format=\"ac3\" lang=\"fr\"/>\n"
            "      <pgc>\n"
            "        <vob file=\"/video/a&amp;b &quot;&lt;news&gt;&quot;_4.vob\" chapters=\"0:00:00.000\"/>\n"
            "      </pgc>\n"
            "    </titles>\n"
            "  </titleset>\n"
            "</dvdauthor>\n");
}

TEST(DvdProjectFile, SubpicturesWithLanguageAndPalette) {
  dvd_series series;
  series.palette_path = "vts_01_palette.yuv";
  dvd_titleset set{{720, 576, false, true}, {}, {{"de"}, {""}}, {}};
  // An empty chapter list must leave out the chapters attribute altogether, not write an empty
  // one.
  set.titles.push_back({{{"vts_01_1.vob", {}}}});
  series.titlesets = {set};
  const std::string text = format_dvd_project(series);
  // One search string runs across the streams, the pgc and the vob, so it also pins their order
  // and that nothing stands between them.
  EXPECT_NE(text.find("      <subpicture lang=\"de\"/>\n      <subpicture/>\n      <pgc palette=\"vts_01_palette.yuv\">\n"
                      "        <vob file=\"vts_01_1.vob\"/>\n"),
            std::string::npos)
      << text;
}

TEST(DvdProjectFile, NoPaletteWithoutSubpictures) {
  dvd_series series = format_change_series();
  series.palette_path = "vts_01_palette.yuv";
  // Searching for the bare word catches both the attribute and the file name set above.
  EXPECT_EQ(format_dvd_project(series).find("palette"), std::string::npos);
}

TEST(DvdProjectFile, ReplacedAsAWhole) {
  qtest::TempDir dir;
  const std::string path = dir.file("vts_01_dvd.xml");
  // The umask belongs to the whole process, so the old one is kept to be put back at the end.
  const mode_t mask = umask(027);
  status_file::learn_file_mode();
  dvd_series series = format_change_series();
  ASSERT_TRUE(write_dvd_project(path.c_str(), series));
  series.titlesets.pop_back();  // a shorter project replaces a longer one entirely
  ASSERT_TRUE(write_dvd_project(path.c_str(), series));
  // Leftover text of the longer project after the closing tag would make this comparison fail.
  EXPECT_EQ(qtest::read_text_file(path), format_dvd_project(series));
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // 0777 drops the file type bits; 0666 without the bits of 027 is 0640.
  EXPECT_EQ(status.st_mode & 0777, 0640u);  // as any new file: 0666 less the umask
  umask(mask);
  // Learned again after the umask is back, so that later tests do not work with the mode from 027.
  status_file::learn_file_mode();
}
}  // namespace
