// The state-persistence registry over the declaration table.
#include "game_services/core/support/StatePersistenceRegistry.h"

#include "tests/game_services/game_services_fixture.h"

namespace game_services_test {
namespace {

using namespace Quillfen::GameServices::Core::Support;
using Quillfen::GameServices::Coupons;

// Has the one accepted reader shape: no arguments and a string result.
std::string Read() { return "state"; }
// Fails as a reader by its result type; ReadWithArgument below fails by its parameter.
int ReadInt() { return 0; }
std::string ReadWithArgument(std::string_view) { return ""; }
// Has the accepted writer shape: one text argument and no result. WriteTwo breaks the first half
// of that rule and WriteReturning the second.
void Write(std::string_view) {}
void WriteTwo(std::string_view, std::string_view) {}
int WriteReturning(std::string_view) { return 0; }

class StatePersistenceTest : public GameServicesScene {};

TEST_F(StatePersistenceTest, CouponsOffersItsConsumedIds) {
  GameServiceEnumerator::DeclareClass(Coupons::Declaration());
  // EventsToggle is declared as well but offers no state methods, so it must be left out without
  // an error; hence one interface for two classes.
  GameServiceEnumerator::DeclareClass(Quillfen::GameServices::EventsToggle::Declaration());
  auto interfaces = StatePersistenceRegistry::GetPersistenceInterfaces();
  ASSERT_EQ(interfaces.size(), 1u);
  const auto& coupons = *interfaces.at("Coupons");
  EXPECT_EQ(coupons.ModuleName, "Coupons");
  // Nothing has been stored yet, and that reads as an empty text.
  EXPECT_EQ(coupons.ReadState(), "");
  coupons.WriteState("3,5");
  EXPECT_EQ(coupons.ReadState(), "3,5");
  // The state goes straight to the preferences under the module's own key, so reading it back does
  // not depend on a copy held by the interface.
  EXPECT_EQ(engine::Prefs::get_string(Coupons::CONSUMED_COUPONS_KEY), "3,5");
}

TEST_F(StatePersistenceTest, EveryMisdeclaredStateMethodFailsTheWholeCall) {
  // Builds a fresh, otherwise correct class for each case, so that only the methods added to it
  // can cause the error.
  auto svc = [] { return ServiceClass("Svc").GameService("Svc"); };
  struct Case {
    ServiceClass service;
    std::string error;
  };
  std::vector<Case> cases;
  cases.push_back({std::move(svc().NotStatic()), "Core: Svc has a GameService attribute, but is not a static class"});
  // A correct writer is included so that the second reader is the only mistake; the same care is
  // taken in the cases below.
  cases.push_back({std::move(svc().ReadState(Method("R1", &Read)).ReadState(Method("R2", &Read)).WriteState(
                       Method("W", &Write, Unmarked("s")))),
                   "Core: Svc must have at most one reader method"});
  cases.push_back({std::move(svc().ReadState(Method("R", &Read)).WriteState(Method("W1", &Write, Unmarked("s"))).WriteState(
                       Method("W2", &Write, Unmarked("s")))),
                   "Core: Svc must have at most one writer method"});
  cases.push_back({std::move(svc().ReadState(Field("State")).WriteState(Method("W", &Write, Unmarked("s")))),
                   "Core: Svc.State must be a static method"});
  // A reader and a writer are only accepted as a pair: state that can be written but not read is
  // refused, and so is the reverse in the next case.
  cases.push_back({std::move(svc().WriteState(Method("W", &Write, Unmarked("s")))), "Core: Svc has writer, but no reader method"});
  cases.push_back({std::move(svc().ReadState(Method("R", &Read))), "Core: Svc has reader, but no writer method"});
  cases.push_back({std::move(svc().ReadState(Method("R", &ReadInt)).WriteState(Method("W", &Write, Unmarked("s")))),
                   "Core: Svc.R has invalid signature"});
  cases.push_back({std::move(svc().ReadState(Method("R", &ReadWithArgument, Unmarked("x"))).WriteState(
                       Method("W", &Write, Unmarked("s")))),
                   "Core: Svc.R has invalid signature"});
  cases.push_back({std::move(svc().ReadState(Method("R", &Read)).WriteState(
                       Method("W", &WriteTwo, Unmarked("a"), Unmarked("b")))),
                   "Core: Svc.W has invalid signature"});
  cases.push_back({std::move(svc().ReadState(Method("R", &Read)).WriteState(Method("W", &WriteReturning, Unmarked("s")))),
                   "Core: Svc.W has invalid signature"});
  for (Case& c : cases) {
    // Removes the classes of the previous case, whose error would otherwise be raised again.
    GameServiceEnumerator::ResetForTests();
    // A correct service stands beside the broken one, to show that the call throws instead of
    // returning the good interfaces alone.
    GameServiceEnumerator::DeclareClass(Coupons::Declaration());
    GameServiceEnumerator::DeclareClass(std::move(c.service));
    try {
      StatePersistenceRegistry::GetPersistenceInterfaces();
      // Reached only when nothing was thrown. It records a failure without leaving the loop, so
      // the other cases still run.
      ADD_FAILURE() << "no error for " << c.error;
    } catch (const ArgumentError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

}  // namespace
}  // namespace game_services_test
