#include "messenger/options_form.h"

#include "messenger/main_window_logic.h"
#include "messenger/settings.h"
#include "messenger/trusted_administrators.h"

namespace messenger {
namespace {

// Cut to the field's length in characters, never inside one.
std::string FittedName(std::string_view utf8) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
    if (starts_character && ++characters > OptionsForm::kNameLimit) {
      return std::string(utf8.substr(0, i));
    }
  }
  return std::string(utf8);
}

}  // namespace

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

std::optional<std::string> OptionsForm::Save(std::string_view typed_name) {
  TEMPDESCRIPTION_ = FittedName(typed_name);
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
