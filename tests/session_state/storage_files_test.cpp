// The slot files: names and ring arithmetic, the digest and gzip checks of a read, the write
// through a temporary file, and the file as an outside tool reads it.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

#include "engine/support/digest.h"
#include "engine/support/gzip.h"
#include "session_state_test_support.h"

namespace session_state_test {
namespace {

// Tests the slot files from two sides: the name, ring, hash and timestamp helpers are called
// directly, while the fixture tests put real files in a temporary folder and read them back. A
// slot file is a 32-byte SHA-256 digest followed by the gzip stream that the digest covers. The
// damage tests build such files by hand, run the read step, and go on to the conversion step when
// the read succeeds, with one load context carrying status and messages through both. Tests that
// save or load through the plugin call Start() first, because the base fixture's SetUp does not
// initialise it.
TEST(SessionStateUtils, FileNamesAndSlotsOfTheRing) {
  EXPECT_EQ(Utils::GetFileNameByDataIndex(4), "storage_data.4");
  EXPECT_EQ(Utils::GetFileNameByDataIndex(17), "storage_data.17");
  EXPECT_EQ(Utils::GetFileNameByDataIndex(-1), "storage_data.-1");

  // Signs, leading zeros and spaces around the number are accepted; trailing text, a number too
  // large for int and a prefix in another case give -1. A signed name such as "storage_data.-3"
  // gives -3, so -1 is not the one negative result a caller can meet.
  const std::vector<std::pair<std::string, int>> names = {
      {"storage_data.12", 12}, {"storage_data.03", 3},  {"storage_data. 5 ", 5}, {"storage_data.+2", 2},
      {"storage_data.-3", -3}, {"storage_data.x", -1},  {"storage_data.3.tmp", -1}, {"other.1", -1},
      {"storage_data.", -1},   {"storage_data.99999999999", -1}, {"Storage_data.1", -1}};
  for (const auto& [name, slot] : names) EXPECT_EQ(Utils::GetDataIndexByFileName(name), slot) << name;

  // In a ring of 5, stepping back from 0 wraps to 4 and stepping forward from 4 wraps to 0. Index
  // -1, the value for nothing stored, steps to 0, so a first save lands in slot 0. A count of 0
  // must give 0 and not divide by zero.
  EXPECT_EQ(Utils::GetPrevDataIndex(0, 5), 4);
  EXPECT_EQ(Utils::GetNextDataIndex(4, 5), 0);
  EXPECT_EQ(Utils::GetNextDataIndex(-1, 5), 0);
  EXPECT_EQ(Utils::GetNextDataIndex(3, 0), 0);
  EXPECT_EQ(Utils::GetPrevDataIndex(0, 1), 0);
}

// The kept folder and slot paths follow the persistent-data folder wherever it is moved.
TEST(SessionStateUtils, StoragePathsFollowTheDataFolder) {
  // The data folder is process-wide and this test has no fixture to reset it, so the old value is
  // kept and put back at the end.
  const std::filesystem::path before = engine::Paths::persistent_data_path();
  // The first folder comes round again after the second, so a path remembered from the folder in
  // between would show up as a mismatch.
  for (const char* folder : {"/tmp/frothwick-a", "/tmp/frothwick-b", "/tmp/frothwick-a"}) {
    engine::Paths::set_persistent_data_path(folder);
    const std::filesystem::path storage = std::filesystem::path(folder) / "session_state";
    EXPECT_EQ(Utils::StorageDirectory(), storage);
    EXPECT_EQ(Utils::GetStorageDirectory(), storage);
    for (int slot : {0, 1, 0, 2})
      EXPECT_EQ(Utils::StorageFilePath(Utils::GetFileNameByDataIndex(slot)),
                storage / ("storage_data." + std::to_string(slot)));
    // The temporary file sits beside its target under the same name plus ".tmp", which is why
    // listings and Clear have to deal with such names too.
    const engine::AtomicFilePaths& target = Utils::StorageFileTarget("storage_data.3");
    EXPECT_EQ(target.target, storage / "storage_data.3");
    EXPECT_EQ(target.temp, storage / "storage_data.3.tmp");
    EXPECT_EQ(target.folder, storage);
  }
  // More names than are kept: each still gets its own path.
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(Utils::StorageFilePath("other." + std::to_string(i)).filename(), "other." + std::to_string(i));
  engine::Paths::set_persistent_data_path(before);
}

TEST(SessionStateUtils, HashesMatchOnlyWhenBothAreAbsentOrEqual) {
  using Bytes = std::optional<std::vector<std::uint8_t>>;
  EXPECT_TRUE(Utils::IsHashMatched(Bytes{}, Bytes{}));
  EXPECT_FALSE(Utils::IsHashMatched(Bytes{{1, 2}}, Bytes{}));
  // The shorter hash is a prefix of the longer one, so a comparison that stopped at the shorter
  // length would wrongly pass.
  EXPECT_FALSE(Utils::IsHashMatched(Bytes{{1, 2}}, Bytes{{1, 2, 3}}));
  EXPECT_TRUE(Utils::IsHashMatched(Bytes{{1, 2}}, Bytes{{1, 2}}));
  StorageInfo info;
  EXPECT_FALSE(Utils::IsStorageInfoValid(&info));
  info.RawData = std::vector<std::uint8_t>{1};
  // One byte short of a SHA-256 digest is refused and 32 bytes are accepted, although neither was
  // computed from RawData. Validity is a matter of presence and size; whether the digest fits the
  // data is IsHashMatched's question.
  info.Hash = std::vector<std::uint8_t>(31);
  EXPECT_FALSE(Utils::IsStorageInfoValid(&info));
  info.Hash = std::vector<std::uint8_t>(32);
  EXPECT_TRUE(Utils::IsStorageInfoValid(&info));
}

TEST(SessionStateUtils, TimestampOfAFileTime) {
  auto at = engine::from_civil_time({2026, 3, 4, 5, 6, 7, 1234567});
  ASSERT_TRUE(at);
  EXPECT_EQ(Utils::ToTimestamp(engine::DateTime::utc(*at)), "20260304_050607");
  // The same instant seen at an offset of 60 minutes prints hour 06 instead of 05: the stamp uses
  // the DateTime's own offset and does not convert to UTC.
  EXPECT_EQ(Utils::ToTimestamp(engine::DateTime::at_offset(*at, std::chrono::minutes{60})), "20260304_060607");
  // An attempt that was given no file time still yields a stamp of the usual width, with year 1.
  EXPECT_EQ(Utils::ToTimestamp(AttemptFileInfo{}.FileTime), "00010101_000000");
}

// A file of the given bytes in slot 0, read as a load would.
class SlotReadTest : public SessionStateTest {
 protected:
  // The order matters: the base SetUp resets the plugin and points it at the temporary folder, so
  // starting before it would be undone.
  void SetUp() override {
    SessionStateTest::SetUp();
    Start();
  }
  // Builds a slot file whose digest fits. The digest is taken over the payload as stored, that is
  // the compressed bytes, not over the JSON text.
  static std::vector<std::uint8_t> FileOf(const std::vector<std::uint8_t>& payload) {
    auto digest = engine::sha256(payload);
    std::vector<std::uint8_t> out(digest.size() + payload.size());
    std::copy(digest.begin(), digest.end(), out.begin());
    std::copy(payload.begin(), payload.end(), out.begin() + static_cast<std::ptrdiff_t>(digest.size()));
    return out;
  }
  // The read and conversion lines of slot 0, and the load's final status.
  std::pair<DataStatus, std::string> ReadSlot0(const std::vector<std::uint8_t>& file) {
    WriteBytes(SlotPath(0), file);
    engine::Prefs::set_int("session_state_data_index", 0);
    // A fresh context for each call keeps the messages of one case out of the next, which lets the
    // cases compare the complete text.
    LoadContext<TestRecord> context;
    context.AddAttempt(0);
    context.CurrentAttempt()->FileName = "storage_data.0";
    DataPersistence persistence;
    persistence.ReadStorageFile(context);
    // Conversion runs only after a successful read, so a refused file leaves one line and a
    // readable one leaves two. The status returned is that of the last step run: "JSON null" reads
    // with Success but ends as DataFailed.
    if (context.ResultStatus() == DataStatus::Success) {
      DataConverter converter;
      converter.Serializer = std::make_shared<JsonDataSerializer>();
      converter.StorageToData(context);
    }
    return {context.ResultStatus(), context.ResultMessage()};
  }
};

TEST_F(SlotReadTest, DamagedFilesAreRefusedWithTheirLines) {
  const std::string text = R"({"version":1,"intDatas":{"level_no":3},"floatDatas":{},"stringDatas":{}})";
  const std::vector<std::uint8_t> good = FileOf(engine::gzip_compress(text));

  std::vector<std::uint8_t> flippedPayload = good;
  // Index 40 is byte 8 of the gzip stream, past the 32 digest bytes. It is the extra-flags byte of
  // the gzip header, which zlib does not verify, so the digest is what has to notice the change.
  flippedPayload[40] ^= 0x01;
  std::vector<std::uint8_t> flippedDigest = good;
  flippedDigest[0] ^= 0x80;
  std::vector<std::uint8_t> truncated = FileOf(engine::gzip_compress(text));
  truncated.resize(truncated.size() - 5);  // the digest no longer matches what is left
  // Skips the old digest so that FileOf can put a new one in front. The 5 bytes cut come from the
  // 8-byte gzip trailer, so the compressed data itself is whole and just the end check fails.
  std::vector<std::uint8_t> truncatedRedigested(good.begin() + 32, good.end() - 5);
  truncatedRedigested = FileOf(truncatedRedigested);  // digest fits, gzip trailer is gone

  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    DataStatus status;
    std::string lines;
  };
  // The size boundaries differ in status: under 32 bytes the digest itself is incomplete
  // (VerificationFailed), while exactly 32 bytes is a whole digest with nothing behind it
  // (FileFailed). Gzip of empty text is a valid stream with a matching digest, yet its empty
  // result counts as a failed decompression. JSON null gets one step further and fails at
  // deserialization.
  const std::vector<Case> cases = {
      {"good", good, DataStatus::Success,
       "[0] read storage: {Success}, read succeed\n[0] storage to data: {Success}, conversion succeed\n"},
      {"flipped payload byte", flippedPayload, DataStatus::VerificationFailed,
       "[0] read storage: {VerificationFailed}, hash mismatch\n"},
      {"flipped digest byte", flippedDigest, DataStatus::VerificationFailed,
       "[0] read storage: {VerificationFailed}, hash mismatch\n"},
      {"truncated file", truncated, DataStatus::VerificationFailed,
       "[0] read storage: {VerificationFailed}, hash mismatch\n"},
      {"exactly a digest", std::vector<std::uint8_t>(good.begin(), good.begin() + 32), DataStatus::FileFailed,
       "[0] read storage: {FileFailed}, no data in storage\n"},
      {"20 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 20), DataStatus::VerificationFailed,
       "[0] read storage: {VerificationFailed}, hash size [20] invalid\n"},
      {"empty file", {}, DataStatus::VerificationFailed,
       "[0] read storage: {VerificationFailed}, hash size [0] invalid\n"},
      {"gzip of empty text", FileOf(engine::gzip_compress(std::string_view{})), DataStatus::DataFailed,
       "[0] read storage: {Success}, read succeed\n[0] storage to data: {DataFailed}, decompression failed\n"},
      {"JSON null", FileOf(engine::gzip_compress("null")), DataStatus::DataFailed,
       "[0] read storage: {Success}, read succeed\n[0] storage to data: {DataFailed}, deserialization failed\n"},
  };
  for (const Case& c : cases) {
    auto [status, lines] = ReadSlot0(c.file);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(lines, c.lines) << c.what;
  }

  // Payloads that are not a complete gzip stream, with a matching digest: a conversion failure
  // with the error's text.
  const std::string notGzipText = "not a gzip stream at all";
  const std::vector<std::vector<std::uint8_t>> notGzip = {
      FileOf({notGzipText.begin(), notGzipText.end()}), truncatedRedigested};
  for (const auto& file : notGzip) {
    auto [status, lines] = ReadSlot0(file);
    EXPECT_EQ(status, DataStatus::DataFailed);
    // Just the start of the line is compared, which leaves the wording of the exception free to
    // change.
    EXPECT_NE(lines.find("[0] storage to data: {DataFailed}, exception: "), std::string::npos) << lines;
  }
}

TEST_F(SlotReadTest, AGzipStreamFromAnotherWriterIsAccepted) {
  // Level 9 and a header with a file name: other bytes than ours, the same text.
  const std::string text = R"({"version":1,"intDatas":{"level_no":7},"floatDatas":{},"stringDatas":{}})";
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own format;
  // deflateSetHeader returns an error without it.
  ASSERT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
  gz_header header{};
  char name[] = "record.json";
  header.name = reinterpret_cast<Bytef*>(name);
  // zlib keeps the pointer and writes the header during deflate, so this call comes before the
  // first deflate, and header and name must outlive it.
  ASSERT_EQ(deflateSetHeader(&zs, &header), Z_OK);
  // The buffer must hold the whole stream, since a single deflate call with Z_FINISH returns
  // Z_STREAM_END only if everything fits.
  std::vector<std::uint8_t> out(1024);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  // Trims the unused zeros, which would otherwise become part of the payload and its digest.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  // Guards the premise: if both writers gave equal bytes, the test would show nothing about
  // foreign streams.
  ASSERT_NE(out, engine::gzip_compress(text));

  WriteBytes(SlotPath(0), FileOf(out));
  // The file was placed without a save, so the stored index is set by hand to name slot 0.
  engine::Prefs::set_int("session_state_data_index", 0);
  EXPECT_EQ(LoadedLevel(), 7);
}

TEST_F(SessionStateTest, ARecordFileReadsAsAnOutsideToolWouldExpect) {
  Start();
  TestRecord record = RecordAtLevel(12);
  record.floatDatas["speed"] = 2.5f;
  record.stringDatas["name"] = "Åsa \"quoted\"";
  ASSERT_TRUE(SessionStatePlugin::Save<TestRecord>(TriggerDefs::OnCriticalProgress, record, &CompareLevel));
  ASSERT_TRUE(fs::is_regular_file(SlotPath(0)));
  EXPECT_FALSE(fs::exists(StorageDir() / "storage_data.0.tmp"));

  const std::vector<std::uint8_t> file = ReadBytes(SlotPath(0));
  // 18 bytes are the smallest gzip frame, a 10-byte header and an 8-byte trailer. Passing this
  // makes the fixed offsets and the tail pointer below valid.
  ASSERT_GT(file.size(), 32u + 18u);
  const std::vector<std::uint8_t> payload(file.begin() + 32, file.end());
  const engine::Sha256Digest digest = engine::sha256(payload);
  EXPECT_TRUE(std::equal(digest.begin(), digest.end(), file.begin()));
  // A gzip member: magic, Deflate, then the CRC-32 and length of the text in its trailer.
  EXPECT_EQ(payload[0], 0x1f);
  EXPECT_EQ(payload[1], 0x8b);
  EXPECT_EQ(payload[2], 0x08);
  auto text = engine::gzip_decompress_text(payload);
  ASSERT_TRUE(text);
  const auto* tail = payload.data() + payload.size() - 8;
  // The trailer is little-endian: bytes 78 56 34 12 (hex) give 0x12345678. The top byte is cast
  // first because a uint8_t promotes to int, where a value of 0x80 or more would reach the sign
  // bit.
  const std::uint32_t crc = tail[0] | tail[1] << 8 | tail[2] << 16 | static_cast<std::uint32_t>(tail[3]) << 24;
  const std::uint32_t size = tail[4] | tail[5] << 8 | tail[6] << 16 | static_cast<std::uint32_t>(tail[7]) << 24;
  EXPECT_EQ(size, text->size());
  EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef*>(text->data()), static_cast<uInt>(text->size())));

  EXPECT_EQ(*text,
            "{\"version\":1,\"intDatas\":{\"CURRENCY\":112,\"level_no\":12},\"floatDatas\":{\"speed\":2.5,"
            "\"volume\":0.1},\"stringDatas\":{\"name\":\"\xC3\x85sa \\\"quoted\\\"\",\"selected_knife\":\"knife_12\"}}");
  auto parsed = engine::parse_ordered_json(*text);
  ASSERT_TRUE(parsed);
  std::vector<std::string> members;
  for (const auto& [key, value] : parsed->items()) members.push_back(key);
  // Members keep the order in which they were written; an alphabetical JSON object would put
  // floatDatas first.
  EXPECT_EQ(members, (std::vector<std::string>{"version", "intDatas", "floatDatas", "stringDatas"}));
}

TEST_F(SessionStateTest, AWriteReplacesALeftoverTemporaryFileAndClearDeletesEveryStorageFile) {
  Start();
  fs::create_directories(StorageDir());
  WriteBytes(StorageDir() / "storage_data.0.tmp", {1, 2, 3});
  WriteBytes(StorageDir() / "unrelated.txt", {1});
  ASSERT_TRUE(SaveLevel(1));
  EXPECT_FALSE(fs::exists(StorageDir() / "storage_data.0.tmp"));
  // A second leftover, made after the first save, gives Clear a temporary file to delete along
  // with the slots.
  WriteBytes(StorageDir() / "storage_data.2.tmp", {1, 2, 3});
  ASSERT_TRUE(SaveLevel(2));

  SessionStatePlugin::Clear();
  EXPECT_FALSE(fs::exists(SlotPath(0)));
  EXPECT_FALSE(fs::exists(SlotPath(1)));
  EXPECT_FALSE(fs::exists(StorageDir() / "storage_data.2.tmp"));
  // Clear picks files by name and does not empty the folder, so a foreign file survives.
  EXPECT_TRUE(fs::exists(StorageDir() / "unrelated.txt"));
  EXPECT_TRUE(logger->contains(LogLevel::Error, "DataPersistence: delete all storage files, succeed"));
  // The index is back to the value read when none is stored, from which the next slot is 0.
  EXPECT_EQ(StoredIndex(), -1);
}

TEST_F(SessionStateTest, ListingsByIndexAndByTime) {
  Start();
  fs::create_directories(StorageDir());
  // Slot 7 lies outside a ring of 5, and slots 1 and 4 are left as gaps.
  for (int slot : {0, 2, 3, 7}) WriteBytes(SlotPath(slot), {1});
  WriteBytes(StorageDir() / "storage_data.3.tmp", {1});
  DataPersistence persistence;
  persistence.Logger = logger;
  auto names = [](const std::vector<StorageFileInfo>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.Name);
    return out;
  };
  // The current slot comes first, then the ring is walked backwards past the gaps: 2, (1), 0, (4),
  // 3. Slot 7 and the temporary file are not part of this walk.
  EXPECT_EQ(names(persistence.GetAllStorageFileInfosByIndex(2, 5)),
            (std::vector<std::string>{"storage_data.2", "storage_data.0", "storage_data.3"}));
  // A current index outside the ring is still listed first, followed by 0, 3 and 2 from the walk
  // back through the ring.
  EXPECT_EQ(names(persistence.GetAllStorageFileInfosByIndex(7, 5)),
            (std::vector<std::string>{"storage_data.7", "storage_data.0", "storage_data.3", "storage_data.2"}));
  EXPECT_EQ(names(persistence.GetAllStorageFileInfosByIndex(0, 1)), (std::vector<std::string>{"storage_data.0"}));
  EXPECT_TRUE(logger->contains(LogLevel::Debug, "DataPersistence: get all storage infos [by index {7/5}]: find files: 4"));

  // Newest first, the temporary file included.
  const auto base = fs::file_time_type::clock::now();
  // Files written in quick succession can share a timestamp, so each gets a time 10 seconds older
  // than the one before. The order mixes the slot numbers to show that time alone decides.
  int age = 0;
  for (const char* name : {"storage_data.3", "storage_data.7", "storage_data.3.tmp", "storage_data.0", "storage_data.2"})
    fs::last_write_time(StorageDir() / name, base - std::chrono::seconds(10 * age++));
  EXPECT_EQ(names(persistence.GetAllStorageFileInfosByTime()),
            (std::vector<std::string>{"storage_data.3", "storage_data.7", "storage_data.3.tmp", "storage_data.0",
                                      "storage_data.2"}));
  // A missing folder gives an empty list and a debug line, not an exception.
  fs::remove_all(StorageDir());
  EXPECT_TRUE(persistence.GetAllStorageFileInfosByTime().empty());
  EXPECT_TRUE(logger->contains(LogLevel::Debug, "DataPersistence: get all storage infos [by time]: no storage directory"));
}

}  // namespace
}  // namespace session_state_test
