// The whole program: `frothwick --autoplay N` on a fresh data folder, and a second run on it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/support/gzip.h"
#include "engine/support/json.h"
#include "tests/e2e/run_frothwick.h"
#include "tests/support/temp_folder.h"

namespace {

struct RunResult {
  int exit_code = -1;
  std::string out;
};

RunResult run_frothwick(const std::string& args) {
  e2e::CommandRun run = e2e::run_command(e2e::frothwick_path() + " " + args + " 2>/dev/null");
  RunResult r;
  r.exit_code = run.exit_code;
  r.out = std::move(run.out);
  return r;
}

// The newest record the session state wrote: the slot the stored pointer names, past its
// 32-byte digest, unzipped.
engine::Json read_record(const std::filesystem::path& data_dir) {
  auto prefs = engine::parse_json([&] {
    std::ifstream in(data_dir / "prefs.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }());
  if (!prefs) return nullptr;
  int slot = (*prefs)["values"]["session_state_data_index"]["value"].get<int>();
  std::ifstream in(data_dir / "session_state" / ("storage_data." + std::to_string(slot)), std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 32) return nullptr;
  auto text = engine::gzip_decompress_text(std::span<const std::uint8_t>(bytes).subspan(32));
  if (!text) return nullptr;
  return engine::parse_json(*text).value_or(nullptr);
}

struct Counts {
  int total = 0, regular = 0, bonus = 0, peeling = 0, designed = 0;
};

Counts counts_of(const std::string& out) {
  Counts c;
  const auto at = out.find("levels completed: ");
  if (at != std::string::npos)
    std::sscanf(out.c_str() + at, "levels completed: %d (%d regular, %d bonus, %d peeling)", &c.total, &c.regular, &c.bonus,
                &c.peeling);
  if (const auto d = out.find("designed bars played: "); d != std::string::npos)
    std::sscanf(out.c_str() + d, "designed bars played: %d", &c.designed);
  return c;
}

}  // namespace

TEST(Autoplay, TwentyLevelsLeaveARecordThatASecondRunContinues) {
  test_support::TempFolder data;
  const std::string dir = data.path().string();
  RunResult first = run_frothwick("--autoplay 20 --seed 11 --data-dir " + dir);
  ASSERT_EQ(first.exit_code, 0) << first.out;
  Counts c = counts_of(first.out);
  ASSERT_EQ(c.total, 20) << first.out;
  EXPECT_EQ(c.regular + c.bonus + c.peeling + c.designed, 20);
  EXPECT_GT(c.designed, 0) << "some offers open the soap maker: " << first.out;
  EXPECT_NE(first.out.find("event: soapMakerStarted"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("event: soapMakerCompleted"), std::string::npos) << first.out;
  EXPECT_GT(c.bonus, 0) << "a level ending in 8 brings a bonus level";
  EXPECT_GT(c.peeling, 0) << "a level ending in 6 brings a peeling level";

  // The rewards around the level end: the mystery box is opened and the key chest is used.
  EXPECT_NE(first.out.find("rewarded video \"OpenMysteryBox\" shown"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("on PriceMachine"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("keys spent"), std::string::npos) << first.out;

  engine::Json record = read_record(data.path());
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(record["version"], 1);
  // Regular levels advance "level_no"; every level but a designed bar advances "level_noOverall".
  EXPECT_EQ(record["intDatas"]["level_no"].get<int>(), 1 + c.regular);
  EXPECT_EQ(record["intDatas"]["level_noOverall"].get<int>(), 1 + c.total - c.designed);
  // Each designed bar played counts one more soap-maker level and leaves no bonus level pending.
  EXPECT_EQ(record["intDatas"]["level_noSoapMaker"].get<int>(), 1 + c.designed);
  EXPECT_EQ(record["intDatas"]["isBonusLevelOn"].get<int>(), 0);
  // The coins the run reports at its end are the record's.
  const auto coins_at = first.out.find("coins: ");
  ASSERT_NE(coins_at, std::string::npos);
  int coins_start = 0, coins_end = 0;
  ASSERT_EQ(std::sscanf(first.out.c_str() + coins_at, "coins: %d -> %d", &coins_start, &coins_end), 2);
  EXPECT_EQ(record["intDatas"]["currency"].get<int>(), coins_end);

  RunResult second = run_frothwick("--autoplay 1 --seed 12 --data-dir " + dir);
  ASSERT_EQ(second.exit_code, 0) << second.out;
  const std::string resumed = "level " + std::to_string(1 + c.regular) + " started";
  EXPECT_NE(second.out.find(resumed), std::string::npos) << second.out;
}

TEST(Autoplay, RejectsABadLevelCount) {
  EXPECT_EQ(run_frothwick("--autoplay 0").exit_code, 2);
  EXPECT_EQ(run_frothwick("--autoplay many").exit_code, 2);
}
