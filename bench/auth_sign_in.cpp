// One SRP sign-in against the user-pool stand-in on loopback (two calls, the client's and the
// pool's big-number work), beside its anchor: the client's three modular exponentiations alone
// (g^a, g^x and (B - k g^x)^(a + u x) over the 3072-bit group), done here with OpenSSL directly.
// Goal: the sign-in stays under twice the anchor plus one loopback round trip per call.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/rand.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "engine/async/task.h"
#include "engine/core/engine.h"
#include "engine/support/srp.h"
#include "game_services/auth/user_pool_client.h"
#include "stand_ins/userpool/user_pool_server.h"

using namespace Quillfen::GameServices::Internal::Auth;

namespace {

struct Pool {
  explicit Pool(std::shared_ptr<PoolTransport> transport = default_pool_transport()) {
    stand_ins::IdentitySettings s;
    s.signing_key = "bench-key";
    s.pool_id = "us-east-1_BenchPool";
    s.client_id = "benchclient";
    server = std::make_unique<stand_ins::UserPoolServer>(std::make_shared<stand_ins::IdentityDirectory>(s));
    server->start();
    client = std::make_unique<UserPoolClient>(server->url(), s.pool_id, s.client_id, std::move(transport));
    finish(client->SignUp("bench-user", "bench-password", {}));
  }
  template <class T>
  void finish(const engine::Task<T>& task) {
    while (!task.is_completed()) {
      CurlPoolTransport::wait_until_in_flight_at_most(0, std::chrono::milliseconds(100));
      engine.step();
    }
    task.result();
  }
  engine::Engine engine;
  std::unique_ptr<stand_ins::UserPoolServer> server;
  std::unique_ptr<UserPoolClient> client;
};

void BM_SrpSignInAgainstStandIn(benchmark::State& state) {
  Pool pool;
  for (auto _ : state) {
    auto task = pool.client->SrpSignIn("bench-user", "bench-password");
    pool.finish(task);
    benchmark::DoNotOptimize(task.result().IdToken.size());
  }
}
BENCHMARK(BM_SrpSignInAgainstStandIn)->Unit(benchmark::kMillisecond);

// The same over the threaded transport (a thread per call, no frame pacing).
void BM_SrpSignInOverThreads(benchmark::State& state) {
  Pool pool(std::make_shared<CurlPoolTransport>());
  for (auto _ : state) {
    auto task = pool.client->SrpSignIn("bench-user", "bench-password");
    pool.finish(task);
    benchmark::DoNotOptimize(task.result().IdToken.size());
  }
}
BENCHMARK(BM_SrpSignInOverThreads)->Unit(benchmark::kMillisecond);

void BM_ClientThreeModExps(benchmark::State& state) {
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* n = BN_get_rfc3526_prime_3072(nullptr);
  BIGNUM* g = BN_new();
  BN_set_word(g, 2);
  BIGNUM *a = BN_new(), *x = BN_new(), *ux = BN_new(), *e = BN_new(), *base = BN_new(), *out = BN_new();
  BN_rand(a, 1024, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  BN_rand(x, 256, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  BN_rand(ux, 512, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  BN_add(e, a, ux);
  BN_rand_range(base, n);
  for (auto _ : state) {
    BN_mod_exp(out, g, a, n, ctx);
    BN_mod_exp(out, g, x, n, ctx);
    BN_mod_exp(out, base, e, n, ctx);
    benchmark::DoNotOptimize(out);
  }
  for (BIGNUM* b : {n, g, a, x, ux, e, base, out}) BN_free(b);
  BN_CTX_free(ctx);
}
BENCHMARK(BM_ClientThreeModExps)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
void BM_OneRefusedCall(benchmark::State& state) {
  Pool pool;
  for (auto _ : state) {
    auto task = pool.client->RefreshSignIn("no-such-token");
    while (!task.is_completed()) {
      CurlPoolTransport::wait_until_in_flight_at_most(0, std::chrono::milliseconds(100));
      pool.engine.step();
    }
  }
}
BENCHMARK(BM_OneRefusedCall)->Unit(benchmark::kMillisecond);
}  // namespace

namespace {
// Both sides' big-number work of one sign-in in one thread, without the wire.
void BM_SrpBothSidesInProcess(benchmark::State& state) {
  std::vector<std::uint8_t> salt(16, 0x42);
  auto v = engine::srp::make_verifier("BenchPool", "bench-user", "bench-password", salt);
  for (auto _ : state) {
    engine::srp::Client client("BenchPool");
    engine::srp::Server server(v.verifier_hex);
    auto k1 = client.session_key("bench-user", "bench-password", v.salt_hex, server.public_hex());
    auto k2 = server.session_key(client.public_hex());
    benchmark::DoNotOptimize(k1 == k2);
  }
}
BENCHMARK(BM_SrpBothSidesInProcess)->Unit(benchmark::kMillisecond);
}  // namespace
