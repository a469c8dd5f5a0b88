/*
 * Reads and writes the ProgramState it is given, and writes to Settings only in Save. The window's
 * copy of the name starts as the running name, and Save compares the typed name against it.
 */
#include "messenger/options_form.h"

#include "messenger/main_window_logic.h"
#include "messenger/settings.h"
#include "messenger/trusted_administrators.h"
#include "messenger/utf8_characters.h"

namespace messenger {

OptionsForm::OptionsForm(ProgramState& program, Settings& settings)
    : program_(program), settings_(settings), TEMPDESCRIPTION_(program.NameDescription) {}

bool OptionsForm::DontShowRestoreTip() const { return program_.gDontShowRestoreTip; }
bool OptionsForm::AdminRights() const { return program_.gAdminRights; }
void OptionsForm::SetDontShowRestoreTip(bool on) { program_.gDontShowRestoreTip = on; }
void OptionsForm::SetAdminRights(bool on) { program_.gAdminRights = on; }

std::string OptionsForm::OwnIdentity() const {
  return IdentityText({program_.own_id.GUID1, program_.own_id.GUID2});
}

std::vector<std::string> OptionsForm::TrustedAdministrators() const {
  std::vector<std::string> trusted;
  for (const NodeIdentity node : program_.trusted_administrators) {
    trusted.push_back(IdentityText(node));
  }
  return trusted;
}

// The typed name is cut to 80 characters first. It is compared with the name the program started
// with, not with the last save, so every Save after a change writes the name again and returns the
// note. The flags are written every time, as 1 or 0.
std::optional<std::string> OptionsForm::Save(std::string_view typed_name) {
  TEMPDESCRIPTION_ = FirstCharacters(typed_name, kNameLimit);
  std::optional<std::string> note;
  // This run keeps announcing the name it started with.
  if (TEMPDESCRIPTION_ != program_.NameDescription) {
    settings_.WriteText("Name", TEMPDESCRIPTION_);
    note = std::string(kNameChangeNote);
  }
  settings_.WriteInteger("AdminRights", program_.gAdminRights ? 1 : 0);
  settings_.WriteInteger("DontShowRestoreTip", program_.gDontShowRestoreTip ? 1 : 0);
  return note;
}

}  // namespace messenger
