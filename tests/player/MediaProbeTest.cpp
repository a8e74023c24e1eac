/*
 * Checks two calculations of the player without running any tool: what CMediaProbe::Parse takes
 * from ffprobe's JSON, and how CMediaPlayableMaker::FitBox scales a picture. Both tests walk a
 * table of inputs and expected numbers, with a trace that tells which row failed.
 */
#include <gtest/gtest.h>

#include "player/MediaPlayableMaker.h"
#include "player/MediaProbe.h"

namespace {

TEST(MediaProbeTest, ReadsShownSizeAndSkipsCoverPictures) {
  // Sizes are those shown, after pixel shape and rotation: 720 x 16/15 gives 768, and a turn of
  // -90 swaps 1920x1080. 3690 is ten turns and 90 degrees, so it swaps 40x30 too. 2000000000 x 9
  // does not fit an int, so that stream counts as no video, -1, with no size.
  struct SRow {
    const char* m_name;
    const char* m_json;
    int m_video, m_width, m_height, m_audio;
  } rows[] = {
      {"wide pixels",
       R"({"format":{"format_name":"mpeg","probe_score":26,"duration":"2.0"},"streams":[
          {"index":0,"codec_type":"video","codec_name":"mpeg2video","width":720,"height":576,"sample_aspect_ratio":"16:15"},
          {"index":1,"codec_type":"audio","codec_name":"mp2"}]})",
       0, 768, 576, 1},
      {"turned by its display matrix",
       R"({"format":{"format_name":"mov,mp4,m4a,3gp,3g2,mj2","probe_score":100},"streams":[
          {"index":0,"codec_type":"video","codec_name":"h264","width":1920,"height":1080,"sample_aspect_ratio":"0:1",
           "side_data_list":[{"side_data_type":"Display Matrix","rotation":-90}]}]})",
       0, 1080, 1920, -1},
      {"cover picture of a song",
       R"({"format":{"format_name":"mp3","probe_score":51},"streams":[
          {"index":0,"codec_type":"audio","codec_name":"mp3"},
          {"index":1,"codec_type":"video","codec_name":"mjpeg","width":500,"height":500,"disposition":{"attached_pic":1}}]})",
       -1, 0, 0, 0},
      // Damaged numbers, which must neither overflow nor give a picture
      // wider than any there is.
      {"rotation far beyond a turn",
       R"({"format":{"format_name":"mov","probe_score":100},"streams":[
          {"index":0,"codec_type":"video","width":40,"height":30,"side_data_list":[{"rotation":1e300}]}]})",
       0, 40, 30, -1},
      {"a quarter turn and many turns more",
       R"({"format":{"format_name":"mov","probe_score":100},"streams":[
          {"index":0,"codec_type":"video","width":40,"height":30,"side_data_list":[{"rotation":3690}]}]})",
       0, 30, 40, -1},
      {"width past any number when shaped",
       R"({"format":{"format_name":"mov","probe_score":100},"streams":[
          {"index":0,"codec_type":"video","width":2000000000,"height":5,"sample_aspect_ratio":"9:1"}]})",
       -1, 0, 0, -1},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    SMediaInfo info;
    ASSERT_TRUE(CMediaProbe::Parse(row.m_json, &info));
    EXPECT_EQ(info.m_nVideo, row.m_video);
    EXPECT_EQ(info.m_nWidth, row.m_width);
    EXPECT_EQ(info.m_nHeight, row.m_height);
    EXPECT_EQ(info.m_nAudio, row.m_audio);
  }
  // The second row's format is a list of names, of which the first is kept, and it has no
  // duration, which reads as -1.
  SMediaInfo info;
  ASSERT_TRUE(CMediaProbe::Parse(rows[1].m_json, &info));
  EXPECT_EQ(info.m_sFormat, QStringLiteral("mov"));
  EXPECT_EQ(info.m_dDuration, -1);
  EXPECT_FALSE(CMediaProbe::Parse("not json", &info));
}

TEST(MediaProbeTest, FitsTheBoxKeepingProportions) {
  // A picture smaller than the box is not enlarged, as 200x100 shows. 5000x1 would scale to a
  // height of 0.064, which is raised to 1, and 321x320 gives 320 x 320 / 321, about 319.
  struct SRow {
    int m_width, m_height, m_box, m_fitWidth, m_fitHeight;
  } rows[] = {
      {640, 360, 320, 320, 180}, {360, 640, 320, 180, 320}, {200, 100, 320, 200, 100},
      {768, 576, 320, 320, 240}, {5000, 1, 320, 320, 1},    {321, 320, 320, 320, 319},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.m_width << "x" << row.m_height << " in " << row.m_box);
    int width = 0, height = 0;
    CMediaPlayableMaker::FitBox(row.m_width, row.m_height, row.m_box, &width, &height);
    EXPECT_EQ(width, row.m_fitWidth);
    EXPECT_EQ(height, row.m_fitHeight);
  }
}

}  // namespace
