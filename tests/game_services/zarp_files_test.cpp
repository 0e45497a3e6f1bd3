// The ZARP file cache: lookups through the remote configuration, the cache, refused paths.
#include "game_services/core/internal/ZarpFilesCache.h"

#include "publisher_bridge/QVPJson.h"
#include "tests/game_services/game_services_fixture.h"

namespace game_services_test {
namespace {

using Quillfen::GameServices::Core::Internal::ZarpFilesCache;

// The text must be a JSON object, because the map is taken from the result without a check.
engine::BoxedMap config(const std::string& json) {
  return *Wexmoor::QVPlugins::QVPJson::Deserialize(json).as_map();
}

class ZarpFilesTest : public GameServicesScene {};

TEST_F(ZarpFilesTest, AFileOfTheFeatureIsReadOnce) {
  const std::string path = data_file("s.json", "{\"a\":1}");
  ZarpFilesCache cache(config("{\"fileConfig_cloud\":{\"sessionState.json\":\"" + path + "\"}}"));
  EXPECT_EQ(cache.GetOrLoadFile("cloud", "sessionState.json"), "{\"a\":1}");
  // Overwrites the same file on disk. The second lookup must still give the first text, which
  // shows that it came from the cache.
  data_file("s.json", "changed");
  EXPECT_EQ(cache.GetOrLoadFile("cloud", "sessionState.json"), "{\"a\":1}");
}

TEST_F(ZarpFilesTest, MissingEntriesGiveEmptyTextWithOneWarningEach) {
  // The rows cover an absent feature, a feature whose value is text instead of a map, a map
  // without the file name, and a name whose value is not text. A value of the wrong type is
  // reported just like a missing one.
  struct Case {
    const char* remote;
    const char* feature;
    const char* filename;
    const char* line;
  } cases[] = {
      {"{}", "cloud", "sessionState.json", "Core: couldn't load zarp file; no feature named \"cloud\""},
      {"{\"fileConfig_cloud\":\"{}\"}", "cloud", "sessionState.json",
       "Core: couldn't load zarp file; no feature named \"cloud\""},
      {"{\"fileConfig_cloud\":{\"other.json\":\"x\"}}", "cloud", "sessionState.json",
       "Core: couldn't load zarp file; no filename \"sessionState.json\" from feature \"cloud\""},
      {"{\"fileConfig_cloud\":{\"sessionState.json\":5}}", "cloud", "sessionState.json",
       "Core: couldn't load zarp file; no filename \"sessionState.json\" from feature \"cloud\""},
  };
  for (const Case& c : cases) {
    // The log keeps growing across rows, and the check below compares the whole list of warnings.
    log_->clear();
    ZarpFilesCache cache(config(c.remote));
    EXPECT_EQ(cache.GetOrLoadFile(c.feature, c.filename), "") << c.remote;
    // The repeated lookup is deliberate: a miss is remembered too, so two calls give one warning.
    EXPECT_EQ(cache.GetOrLoadFile(c.feature, c.filename), "") << c.remote;
    EXPECT_EQ(log_->texts(engine::LogLevel::Warning), std::vector<std::string>{c.line}) << c.remote;
  }
}

TEST_F(ZarpFilesTest, PathsOutsideTheDataFoldersAreRefusedAndMissingFilesAreErrors) {
  const auto outside = data_.path() / "outside.json";
  engine::write_all_text(outside, "secret");
  // An absolute path is allowed as long as it lies in the streaming-assets folder, as this one
  // does.
  const std::string shipped = (engine::Paths::streaming_assets_path() / "shipped.json").string();
  engine::write_all_text(shipped, "shipped");
  data_file("relative.json", "relative");
  // Five names under one feature: an absolute path outside, a relative one that climbs out, two
  // files that may be read, and one that doesn't exist.
  ZarpFilesCache cache(config("{\"fileConfig_f\":{\"out\":\"" + outside.string() + "\",\"climb\":\"../outside.json\"," +
                              "\"shipped\":\"" + shipped + "\",\"rel\":\"relative.json\",\"gone\":\"gone.json\"}}"));
  EXPECT_EQ(cache.GetOrLoadFile("f", "out"), "");
  EXPECT_EQ(cache.GetOrLoadFile("f", "climb"), "");
  EXPECT_EQ(cache.GetOrLoadFile("f", "shipped"), "shipped");
  EXPECT_EQ(cache.GetOrLoadFile("f", "rel"), "relative");
  EXPECT_EQ(cache.GetOrLoadFile("f", "gone"), "");
  const auto errors = log_->texts(engine::LogLevel::Error);
  // The errors follow the lookup order: [0] is "out", [1] is "climb" and [2] is "gone". The two
  // successful reads in between add none.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "Core: exception when loading zarp file; the path \"" + outside.string() +
                           "\" is outside the app's data folders");
  // Finding the text at position 0 makes this a prefix test, which leaves the rest of the message
  // open.
  EXPECT_EQ(errors[2].rfind("Core: exception when loading zarp file; could not read the file", 0), 0u);
  // The refusal quotes the path as the configuration wrote it, not a resolved form.
  EXPECT_EQ(count("GameServices: refused the configuration path \"../outside.json\"; it is outside the app's data "
                  "folders"),
            1);
}

}  // namespace
}  // namespace game_services_test
