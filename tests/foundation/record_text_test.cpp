// The game's record written straight to text, as a save writes it, against the text of its JSON
// tree: the same bytes for the record an autoplay run left and for records with every kind of value.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "foundation/storage/StorageData.h"
#include "session_state/sinks.h"

namespace {

using Game::Storage::StorageData;
using Quillfen::GameServices::SessionState::IDataSerializer;
using Quillfen::GameServices::SessionState::Internal::DefaultDataSerializer;

std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(FROTHWICK_SOURCE_DIR) + "/tests/foundation/data/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StorageRecordText, TheTextPathGivesTheTreesBytes) {
  // The record of slot 0 after `frothwick --autoplay 20 --seed 3`, as that run wrote it.
  const std::string autoplay = ReadFixture("autoplay_record.json");
  ASSERT_NE(autoplay.find("\"mystery_box_progress\":4.0"), std::string::npos);
  StorageData played = engine::parse_ordered_json(autoplay).value().get<StorageData>();

  StorageData varied;
  varied.version = 3;
  varied.intDatas.set("level_no", 2147483647);
  varied.intDatas.set("negative", -2147483647 - 1);
  for (float f : {0.1f, 0.3f, 1e-8f, 3.4e38f, -0.0f, 0.65f, 1.0f / 3.0f, std::numeric_limits<float>::quiet_NaN(),
                  -std::numeric_limits<float>::infinity()})
    varied.floatDatas.set("mystery_box_progress" + std::to_string(varied.floatDatas.size()), f);
  varied.stringDatas.set("quoted \"key\"", "line\nbreak\ttab \\ and \x01");
  varied.stringDatas.set("unicode", "caf\xc3\xa9 \xf0\x9f\x8e\x81");
  varied.stringDatas.set("not utf-8", "bad \xff\xfe bytes");
  varied.stringDatas.set("", "");

  JsonDataSerializer game;
  DefaultDataSerializer fallback;
  for (IDataSerializer* serializer : {static_cast<IDataSerializer*>(&game), static_cast<IDataSerializer*>(&fallback)}) {
    EXPECT_EQ(serializer->Serialize(played), autoplay);
    for (const StorageData& r : {played, varied, StorageData{}})
      EXPECT_EQ(serializer->Serialize(r), serializer->SerializeTree(IDataSerializer::ToTree(r)));
  }
}

}  // namespace
