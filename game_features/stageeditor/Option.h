#pragma once
// One choice of a stage of the stage editor: free, or locked behind a rewarded video.
enum class OptionType { Free = 0, Rewarded = 1 };

class Option {
 public:
  virtual ~Option() = default;
  OptionType optionType = OptionType::Free;
  OptionType GetOptionType() const { return optionType; }
  void SetOptionType(OptionType t) { optionType = t; }
};
