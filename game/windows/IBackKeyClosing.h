#pragma once

// A window that closes itself when the back key pops it: its own close restores what it hid (the
// soap maker gives back the knife, the main canvas and the bar it designed). SoapEditor
// implements it.
class IBackKeyClosing {
 public:
  virtual ~IBackKeyClosing() = default;
  virtual void CloseByBackKey() = 0;
};
