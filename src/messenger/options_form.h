#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace messenger {

struct ProgramState;
class Settings;

// The rules of the Options window: the name is a copy kept by the window,
// while the two check boxes act on the program's flags the moment they are
// clicked. Only Save writes the settings file.
class OptionsForm {
 public:
  static constexpr std::size_t kNameLimit = 80;
  static constexpr std::string_view kNameChangeNote =
      "The name change will only take effect next time you load this application.";

  OptionsForm(ProgramState& program, Settings& settings);

  // LOC:TEMPDESCRIPTION: the name as the window opened with it.
  [[nodiscard]] const std::string& TEMPDESCRIPTION() const { return TEMPDESCRIPTION_; }
  [[nodiscard]] bool DontShowRestoreTip() const;
  [[nodiscard]] bool AdminRights() const;
  void SetDontShowRestoreTip(bool on);
  void SetAdminRights(bool on);

  // This machine's node identity, "GUID1:GUID2", as an administrator hands
  // it out to the copies that are to obey it.
  [[nodiscard]] std::string OwnIdentity() const;
  // The identities whose close-down commands this copy obeys: those the
  // settings file listed when the program started.
  [[nodiscard]] std::vector<std::string> TrustedAdministrators() const;

  // Writes a changed name, for the next start, and both flags. The note to
  // show when the name changed.
  std::optional<std::string> Save(std::string_view typed_name);

 private:
  ProgramState& program_;
  Settings& settings_;
  std::string TEMPDESCRIPTION_;
};

}  // namespace messenger
