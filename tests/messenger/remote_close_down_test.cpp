// Remote close-down between whole copies on a fake network: the control
// line's commands on the administrator's copy, the close-down server of the
// others as the main window starts it.
#include <gtest/gtest.h>

#include <algorithm>

#include "messenger/program_constants.h"
#include "messenger/trusted_administrators.h"
#include "messenger_fixture.h"

namespace {

using testing_support::MessengerCopy;
using testing_support::MessengerTest;
using testing_support::Settle;

class RemoteCloseDown : public MessengerTest {
 protected:
  // pc1 is the administrator; pc2 trusts it, pc3 trusts nobody.
  void SetUp() override {
    // The administrator has rights, and pc2 trusts identity 7001:1, which is the administrator's
    // own identity.
    admin.program.gAdminRights = true;
    trusting.program.trusted_administrators = {{7001, 1}};
    for (MessengerCopy* copy : {&admin, &trusting, &distrusting}) {
      copy->Start();
      // Each copy also runs its close-down server. Settle is called after every send, so the
      // others have handled it before anything is checked.
      copy->logic->StartOtherServices();
    }
    Settle({&admin, &trusting, &distrusting});
  }

  // Members are built in declaration order, which makes these pc1, pc2 and pc3 in that order.
  MessengerCopy& admin = AddCopy("Admin");
  MessengerCopy& trusting = AddCopy("Trusting");
  MessengerCopy& distrusting = AddCopy("Distrusting");
};

TEST_F(RemoteCloseDown, ATrustingCopyIsWarnedAndClosedAnotherRefuses) {
  EXPECT_EQ(admin.logic->Identity(), "7001:1");
  const auto copies = admin.logic->RemoteCopies();
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].net_name, "pc2");
  EXPECT_EQ(copies[0].description, "pc2 desk");
  EXPECT_EQ(copies[1].net_name, "pc3");

  // An empty list means every listed copy. pc3 receives the warning, command 1, but only logs its
  // refusal.
  const auto warned = admin.logic->RemoteWarn({}, "Lunch is over");
  EXPECT_TRUE(warned.allowed);
  EXPECT_EQ(warned.sent_to, (std::vector<std::string>{"pc2", "pc3"}));
  EXPECT_TRUE(warned.errors.empty());
  Settle({&admin, &trusting, &distrusting});
  ASSERT_EQ(trusting.notices.shown.size(), 1u);
  EXPECT_EQ(trusting.notices.shown[0].text, "Lunch is over");
  EXPECT_EQ(trusting.notices.shown[0].sender_line, "Message sent from pc1");
  // Hundredths of a second: 4500 is a 45-second warning; the close-down below uses 1000, which is
  // 10 seconds.
  EXPECT_EQ(trusting.notices.shown[0].hundredths, 4500);
  EXPECT_TRUE(distrusting.notices.shown.empty());
  EXPECT_TRUE(distrusting.Logged("Refused close-down command 1 from 7001:1 (pc1)"));

  admin.logic->RemoteShutdown({"pc2", "pc3"});
  Settle({&admin, &trusting, &distrusting});
  ASSERT_EQ(trusting.notices.shown.size(), 2u);
  EXPECT_EQ(trusting.notices.shown[1].kind, "close-down");
  EXPECT_EQ(trusting.notices.shown[1].text, messenger::kCloseDownText);
  EXPECT_EQ(trusting.notices.shown[1].hundredths, 1000);
  // The program is closed only when the close-down notice ends; end_close_down ends it here.
  EXPECT_FALSE(trusting.view.closed_for_good);  // not before the notice ends
  trusting.notices.end_close_down();
  EXPECT_TRUE(trusting.program.gCloseRequested);
  EXPECT_TRUE(trusting.view.closed_for_good);
  EXPECT_TRUE(distrusting.notices.shown.empty());
  EXPECT_FALSE(distrusting.program.gCloseRequested);
}

// The rights are those of the moment: switched off, nothing goes out.
TEST_F(RemoteCloseDown, OnlyACopyWithAdministratorRightsSends) {
  // The rights are read at each call, so switching them off stops both commands before anything is
  // sent.
  admin.program.gAdminRights = false;
  admin.node.sent.clear();
  EXPECT_FALSE(admin.logic->RemoteWarn({}, "Hello").allowed);
  EXPECT_FALSE(admin.logic->RemoteShutdown({"pc2"}).allowed);
  EXPECT_TRUE(admin.node.sent.empty());
  admin.program.gAdminRights = true;
  EXPECT_TRUE(admin.logic->RemoteWarn({"pc2"}, "Hello").allowed);
  Settle({&admin, &trusting, &distrusting});
  EXPECT_EQ(trusting.notices.shown.size(), 1u);
}

// The command's sender goes when the command is done; the copy's own
// close-down server stays and is still listed by the others.
TEST_F(RemoteCloseDown, TheSenderLeavesTheOwnServerInPlace) {
  // Neither command leaves an extra registration; the single close-down service is the copy's own.
  admin.logic->RemoteWarn({}, "One");
  admin.logic->RemoteShutdown({"pc9"});
  const auto& services = admin.node.services();
  EXPECT_EQ(std::count_if(services.begin(), services.end(),
                          [](const auto& s) { return s.name == messenger::kCloseDownService; }),
            1);
  EXPECT_TRUE(admin.node.Offers(std::string(messenger::kCloseDownService)));
  // Rights are given so that pc2 can list the others; it sees pc1 first.
  trusting.program.gAdminRights = true;
  const auto copies = trusting.logic->RemoteCopies();
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].net_name, "pc1");
}

TEST_F(RemoteCloseDown, AGoneCopyIsReportedInTheResult) {
  // pc9 does not exist. The command is still allowed, and the failure comes back as a text in
  // errors.
  const auto result = admin.logic->RemoteShutdown({"pc9"});
  EXPECT_TRUE(result.allowed);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_NE(result.errors[0].find("The error number was -12"), std::string::npos);
}

// An office may shorten or lengthen the notices; nonsense keeps the default.
TEST(RemoteCloseDownSettings, TheNoticesLastAsTheSettingsSay) {
  struct Case {
    const char* warning;
    const char* close_down;
    std::int32_t warning_hundredths;
    std::int32_t close_down_hundredths;
  };
  // Settings are in seconds, stored as hundredths: "1" gives 100. "0", "-5", "x" and "99999" keep
  // the defaults. "3600" is taken for the warning, giving 360000, while "3601" is refused for the
  // close-down.
  const Case cases[] = {
      {nullptr, nullptr, 4500, 1000}, {"1", "2", 100, 200},           {"0", "-5", 4500, 1000},
      {"x", "99999", 4500, 1000},     {"3600", "3601", 360000, 1000},
  };
  for (const Case& c : cases) {
    testing_support::TempFolder temp;
    testing_support::FakeNetwork network;
    // A fresh folder and network for each case, so settings and traffic from one case cannot reach
    // the next.
    MessengerCopy admin(network, temp.path() / "admin", "Admin");
    MessengerCopy copy(network, temp.path() / "copy", "Copy");
    admin.program.gAdminRights = true;
    copy.program.trusted_administrators = {{7001, 1}};
    if (c.warning != nullptr) copy.settings.WriteText("WarningSeconds", c.warning);
    if (c.close_down != nullptr) copy.settings.WriteText("CloseDownSeconds", c.close_down);
    copy.Start();
    copy.logic->StartOtherServices();
    admin.Start();
    // The warning text sent is empty, yet the notice shows kCloseDownWarningText.
    admin.logic->RemoteWarn({}, "");
    admin.logic->RemoteShutdown({});
    Settle({&admin, &copy});
    ASSERT_EQ(copy.notices.shown.size(), 2u) << c.warning;
    EXPECT_EQ(copy.notices.shown[0].hundredths, c.warning_hundredths) << c.warning;
    EXPECT_EQ(copy.notices.shown[0].text, messenger::kCloseDownWarningText);
    EXPECT_EQ(copy.notices.shown[1].hundredths, c.close_down_hundredths) << c.close_down;
  }
}

}  // namespace
