/*
 * Checks the cloud helpers from plain string building up to whole transfers. The first tests need
 * no server: addresses, escaping, checksums, archives written and read back, and the parsing of
 * descriptors. The next group feeds native settings to the base address lookup. The last group
 * talks to a local test server, where an uploaded archive leads to a descriptor and the
 * descriptor's link leads back to the same bytes. Failed transfers come back as an empty optional,
 * often with a log line that is checked too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud_test_support.h"
#include "engine/native/native_bridge.h"
#include "game_services/core/ApplicationInfo.h"
#include "publisher_bridge/QVPCore.h"
#include "session_state/CloudGetResponse.h"
#include "session_state/sinks.h"
#include "stand_ins/native/native_service_layer.h"
#include "tests/game_services/server_fixture.h"
// After the request layer: the service declarations have a Method of their own.
#include "tests/game_services/game_services_fixture.h"

using namespace Quillfen::GameServices::SessionState;
using namespace Quillfen::GameServices::SessionState::Internal;
using cloud_test::bytes_of;
using cloud_test::KeptLogger;
using cloud_test::unzip_output;
using engine::OrderedJson;

namespace {

TEST(CloudUtilsTest, BaseUrlWithOrWithoutTrailingSlash) {
  EXPECT_EQ(CloudUtils::BaseUrlOf("https://h.example/api"), "https://h.example/api/v1/player/data");
  EXPECT_EQ(CloudUtils::BaseUrlOf("https://h.example/api/"), "https://h.example/api/v1/player/data");
}

TEST(CloudUtilsTest, EscapeAndChecksum) {
  // Letters, digits and - . _ ~ pass through; the other bytes here become % and two upper-case hex
  // digits. Escaping works on UTF-8 bytes, so the one letter C3 A9 turns into two escapes.
  struct Case { std::string in, out; } cases[] = {
      {"", ""}, {"a b", "a%20b"}, {"x&y", "x%26y"}, {"A-z._~09", "A-z._~09"}, {"+/=", "%2B%2F%3D"},
      {"\xC3\xA9", "%C3%A9"}, {"k#=&", "k%23%3D%26"}};
  for (const auto& c : cases) EXPECT_EQ(CloudUtils::EscapeUrl(c.in), c.out) << c.in;

  // No bytes give an empty checksum, not the SHA-1 of empty input; otherwise the 20-byte digest is
  // written as 28 Base64 characters.
  EXPECT_EQ(CloudUtils::ComputeSha1Base64({}), "");
  EXPECT_EQ(CloudUtils::ComputeSha1Base64(bytes_of("abc")), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
}

// The added properties come first, with their names in lower case (Level becomes profile.level),
// followed by the id, nickname and avatar, which appears even when empty.
TEST(CloudUtilsTest, UploadAddressEscapesChecksumAndProfileKeysAndValues) {
  PlayerProfile profile("Nick Name", "");
  profile.AddProperty("Level", engine::Boxed(7));
  // Unescaped, the & in this key would start another parameter and the # would cut off the rest as
  // a fragment. The value needs the same care.
  profile.AddProperty("x&evil=1#", engine::Boxed(std::string("a&b")));
  std::string address = CloudUtils::UploadAddress("http://h/v1/player/data", "data.zip", "ab+c/d==",
                                                  profile.GetAllProperties("p-1"));
  EXPECT_EQ(address,
            "http://h/v1/player/data?filename=data.zip&checksum=ab%2Bc%2Fd%3D%3D&profile.level=7"
            "&profile.x%26evil%3D1%23=a%26b&profile.playerId=p-1&profile.nickname=Nick%20Name&profile.avatarURL=");
}

TEST(CloudUtilsTest, ArchiveEntriesInOrderDeflatedAndReadBackByAnOutsideTool) {
  // The entry without a name is left out with an error in the log, and the rest are still written.
  // An entry without content is valid and stays.
  CloudUtils::ZipEntries entries = {{"gamestate", bytes_of(R"({"level":4})")},
                                    {"CouponsOld", bytes_of("old")},
                                    {"Coupons", bytes_of("new")},
                                    {"", bytes_of("skipped")},
                                    {"empty", {}},
                                    {"qvpuserproperties", bytes_of(R"({"progress_id":"7"})")}};
  KeptLogger logger;
  // The logger lives on the stack, so the shared pointer gets a deleter that does nothing; the
  // default one would delete an object that was never allocated with new.
  auto log = std::shared_ptr<KeptLogger>(&logger, [](KeptLogger*) {});
  CloudUtils::Bytes zip = CloudUtils::CreateZipFromEntries(entries, log);
  EXPECT_TRUE(logger.has(LogLevel::Error, "[CloudProvider] Invalid zip entry name."));

  EXPECT_EQ(unzip_output(zip, "-Z1"), "gamestate\nCouponsOld\nCoupons\nempty\nqvpuserproperties\n");
  EXPECT_NE(unzip_output(zip, "-v").find("Defl:X"), std::string::npos) << unzip_output(zip, "-v");
  EXPECT_EQ(unzip_output(zip, "-p"), std::string(R"({"level":4})") + "oldnew" + R"({"progress_id":"7"})");

  EXPECT_EQ(CloudUtils::EnumerateZipEntryNames(zip),
            (std::vector<std::string>{"gamestate", "CouponsOld", "Coupons", "empty", "qvpuserproperties"}));
  // Exact names: an earlier entry that merely starts with the name is not taken.
  EXPECT_EQ(CloudUtils::ExtractEntryAsUtf8(zip, "Coupons", log), "new");
  // An entry that is there but empty gives an empty string, while an absent name gives no value.
  EXPECT_EQ(CloudUtils::ExtractEntryAsUtf8(zip, "empty", log), "");
  EXPECT_EQ(CloudUtils::ExtractEntryAsUtf8(zip, "coupons", log), std::nullopt);
  EXPECT_EQ(CloudUtils::ExtractEntryAsUtf8(zip, "game", log), std::nullopt);
  EXPECT_EQ(CloudUtils::ExtractEntryAsUtf8({}, "gamestate", log), std::nullopt);
  EXPECT_EQ(CloudUtils::ExtractEntryAsUtf8(zip, "", log), std::nullopt);
}

TEST(CloudUtilsTest, RepeatedNamesFailTheWholeArchive) {
  EXPECT_THROW(CloudUtils::CreateZipFromEntries({{"gamestate", {}}, {"gamestate", {}}}, nullptr), std::invalid_argument);
}

TEST(CloudUtilsTest, ByteOrderMarkIsDropped) {
  auto zip = CloudUtils::CreateZipFromEntries({{"gamestate", bytes_of("\xEF\xBB\xBFhello")}}, nullptr);
  EXPECT_EQ(CloudUtils::ExtractEntryAsUtf8(zip, "gamestate", nullptr), "hello");
}

TEST(CloudUtilsTest, MalformedAndOversizedArchivesAreRefused) {
  auto log = std::make_shared<KeptLogger>();
  // The bytes start with the signature of a zip entry header, so those four bytes alone must not
  // pass for an archive. Listing throws on it, while extraction logs the failure and returns no
  // value.
  CloudUtils::Bytes garbage = bytes_of("PK\x03\x04 this is not an archive at all");
  EXPECT_THROW(CloudUtils::EnumerateZipEntryNames(garbage), std::runtime_error);
  EXPECT_EQ(CloudUtils::ExtractEntryAsUtf8(garbage, "gamestate", log), std::nullopt);
  EXPECT_TRUE(log->mentions("[CloudProvider] Failed to extract entry 'gamestate' from zip"));
  EXPECT_TRUE(CloudUtils::EnumerateZipEntryNames({}).empty());

  // A small archive that unpacks to more than an entry may hold.
  CloudUtils::Bytes bomb = CloudUtils::CreateZipFromEntries(
      {{"gamestate", CloudUtils::Bytes(CloudUtils::MaxEntryBytes + 1, '0')}, {"small", bytes_of("ok")}}, nullptr);
  // One byte over the entry cap, all the same character, packs to under 64 KiB, so the archive's
  // own size says nothing about what it unpacks to. The cap has to apply to the unpacked bytes,
  // and it refuses just that entry: small is still read.
  EXPECT_LT(bomb.size(), 64u * 1024);
  log->lines.clear();
  EXPECT_EQ(CloudUtils::ExtractEntryAsUtf8(bomb, "gamestate", log), std::nullopt);
  EXPECT_TRUE(log->mentions("over its size cap"));
  EXPECT_EQ(CloudUtils::ExtractEntryAsUtf8(bomb, "small", log), "ok");

  // A damaged entry (its stored bytes changed) fails its checksum.
  CloudUtils::Bytes zip = CloudUtils::CreateZipFromEntries({{"gamestate", bytes_of(std::string(200, 'a'))}}, nullptr);
  // Offset 41: a 30-byte local header, the 9 letters of gamestate, then the third byte of the
  // compressed data. This holds only while the header carries no extra field.
  zip[30 + 9 + 2] ^= 0x55;  // inside the compressed data after the local header and name
  EXPECT_EQ(CloudUtils::ExtractEntryAsUtf8(zip, "gamestate", log), std::nullopt);
}

// Parse has three results: a descriptor, no value for valid JSON that is no object or has no link,
// and an exception for text that is not JSON or a link of the wrong type.
TEST(CloudUtilsTest, DescriptorNeedsAnObjectWithALink) {
  JsonDataSerializer serializer;
  auto d = CloudGetResponse::Parse(serializer, R"({"userId":"u","name":"data.zip","size":12,"createdAt":"t","fileURL":"http://x/f"})");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->fileURL, "http://x/f");
  EXPECT_EQ(d->size, 12);
  EXPECT_EQ(d->name, "data.zip");
  EXPECT_FALSE(CloudGetResponse::Parse(serializer, R"({"name":"data.zip"})").has_value());
  EXPECT_FALSE(CloudGetResponse::Parse(serializer, R"([1,2])").has_value());
  // The server test below gets this very text from GetTextAsync for a 404, so a caller that passes
  // such a reply on to Parse must expect the exception.
  EXPECT_THROW(CloudGetResponse::Parse(serializer, "no record stored"), std::exception);
  EXPECT_THROW(CloudGetResponse::Parse(serializer, R"({"fileURL":5})"), std::exception);
}

class CloudConfigTest : public game_services_test::GameServicesScene {
 protected:
  void sections(OrderedJson configurations) {
    stand_ins::NativeSettings settings;
    settings.configurations = std::move(configurations);
    phone(std::move(settings));
  }
};

// The section global is tried first, lacks gameServicesUrl and is passed over with a log line; the
// search then goes on to gameServices.
TEST_F(CloudConfigTest, FirstSectionWithAnAddressGivesTheBaseUrl) {
  sections(OrderedJson::parse(R"({"global": {"other": 1}, "gameServices": {"gameServicesUrl": "http://h/api/"}})"));
  Wexmoor::QVPlugins::QVPCore::Impl();
  engine::LogCapture log;
  EXPECT_EQ(CloudUtils::GetBaseURL(), "http://h/api/v1/player/data");
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"[CloudProvider] looking for service configuration",
                                                   "[CloudProvider] configuration from 'global' is missing required fields",
                                                   "[CloudProvider] using configuration from 'gameServices'"}));
}

TEST_F(CloudConfigTest, NoSectionGivesNoBaseUrlAndAnError) {
  sections(OrderedJson::object());
  engine::LogCapture log;
  EXPECT_EQ(CloudUtils::GetBaseURL(), std::nullopt);
  auto errors = log.texts(engine::LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("[CloudProvider] ", 0), 0u);
}

class CloudUtilsNet : public game_services_test::ServerScene {
 protected:
  std::shared_ptr<KeptLogger> log_ = std::make_shared<KeptLogger>();
};

TEST_F(CloudUtilsNet, UploadThenDescriptorThenArchiveWithoutAuthorization) {
  server_.load_script_text(R"({"players": {"token-1": "player-one"}})");
  auth_->token = "token-1";
  Quillfen::GameServices::Core::ApplicationInfo::SetVersion("1.2.3");
  const std::string base = CloudUtils::BaseUrlOf(server_.base_url());

  // No record yet: the 404 body comes back as text.
  auto none = await(CloudUtils::GetTextAsync(base, log_));
  // A 404 is an answer here, not a failure: the body is returned and a warning logged. The 500 in
  // the next test gives no value.
  EXPECT_EQ(none, "no record stored");
  EXPECT_TRUE(log_->has(LogLevel::Warning, "[CloudProvider] GET [No Data]. Status: 404 Body: no record stored"));

  CloudUtils::Bytes zip = CloudUtils::CreateZipFromEntries({{"gamestate", bytes_of("{}")}}, nullptr);
  PlayerProperties profile = {{"profile.playerId", "player-one"}, {"profile.nickname", "N&N"}};
  auto reply = await(CloudUtils::PutAsync(base, "data.zip", "", zip, profile, log_));
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->empty());
  auto put = server_.journal().back();
  EXPECT_EQ(put["method"], "PUT");
  // The checksum is that of the very bytes sent. Its closing = and the & in the nickname arrive
  // intact because the address was escaped.
  EXPECT_EQ(put["query"]["checksum"], CloudUtils::ComputeSha1Base64(zip));
  EXPECT_EQ(put["query"]["profile.nickname"], "N&N");
  // The journal masks the token, so this proves that a bearer token was sent but not which one.
  EXPECT_EQ(put["headers"]["Authorization"], "Bearer ***");
  EXPECT_EQ(put["headers"]["Content-Type"], "application/octet-stream");
  EXPECT_TRUE(put["headers"].contains("X-App-Version"));

  auto text = await(CloudUtils::GetTextAsync(base, log_));
  ASSERT_TRUE(text.has_value());
  JsonDataSerializer serializer;
  auto descriptor = CloudGetResponse::Parse(serializer, *text);
  ASSERT_TRUE(descriptor.has_value());
  // The link comes from the descriptor and carries its own access in the query, so the download
  // goes out without the player's token.
  auto bytes = await(CloudUtils::GetBytesAsync(descriptor->fileURL, log_));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, zip);
  auto download = server_.journal().back();
  EXPECT_FALSE(download["headers"].contains("Authorization"));
  EXPECT_FALSE(download["headers"].contains("X-App-Store"));
  // The link's query (its access) never reaches the log.
  ASSERT_NE(descriptor->fileURL.find("?expires="), std::string::npos);
  EXPECT_TRUE(log_->mentions("[CloudProvider] Downloading Linked File -> GET "));
  EXPECT_FALSE(log_->mentions("expires="));
}

TEST_F(CloudUtilsNet, FailuresGiveNone) {
  auth_->token = "token-1";
  const std::string base = CloudUtils::BaseUrlOf(server_.base_url());
  server_.script_route("GET /v1/player/data", reply(500, "boom"));
  EXPECT_EQ(await(CloudUtils::GetTextAsync(base, log_)), std::nullopt);
  EXPECT_TRUE(log_->has(LogLevel::Warning, "[CloudProvider] GET failed. Status: 500 Body: boom"));

  server_.script_route("PUT /v1/player/data", reply(503, "busy"));
  EXPECT_EQ(await(CloudUtils::PutAsync(base, "data.zip", "", bytes_of("x"), {}, log_)), std::nullopt);
  EXPECT_TRUE(log_->has(LogLevel::Warning, "[CloudProvider] PUT failed. Status: 503, Body: busy"));

  server_.script_route("GET /v1/files/big", reply(200, std::string(CloudUtils::MaxArchiveBytes + 1, 'z')));
  EXPECT_EQ(await(CloudUtils::GetBytesAsync(url("/v1/files/big"), log_)), std::nullopt);
  EXPECT_TRUE(log_->mentions("File download refused"));

  server_.script_route("GET /v1/files/gone", reply(410));
  EXPECT_EQ(await(CloudUtils::GetBytesAsync(url("/v1/files/gone"), log_)), std::nullopt);
  EXPECT_TRUE(log_->has(LogLevel::Warning, "[CloudProvider] File download failed. Status: 410"));

  // Links that are not http are turned down with no request reaching the server, which the
  // unchanged count shows.
  const std::size_t before = server_.requests_received();
  for (const char* link : {"file:///etc/passwd", "ftp://127.0.0.1/x", ""})
    EXPECT_EQ(await(CloudUtils::GetBytesAsync(link, log_)), std::nullopt) << link;
  EXPECT_EQ(server_.requests_received(), before);
}

}  // namespace
