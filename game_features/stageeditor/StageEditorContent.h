#pragma once
// The stage editor's object "StageEditor": the controller with its next button, option list,
// progress row and title, and its stages (shapes, base colours, patterns, dot colours) whose
// settings assets are filled from the soap maker's content. It is built hidden: nothing opens
// it; a scene that wants it enables the object.
namespace engine {
class Object;
}
class GameManager;
class SoapEditor;
class StagesController;

namespace stage_editor_content {

inline constexpr const char* kObjectName = "StageEditor";
inline constexpr int kOptionsPerStage = 6;

// Options from the second of each stage on are rewarded when `rewarded_from` is below the
// option count (the shipped scene keeps them all free: kOptionsPerStage).
StagesController* build(GameManager& gm, const SoapEditor& content, int rewarded_from = kOptionsPerStage);

}  // namespace stage_editor_content
