#include <QAbstractButton>
#include <QFontMetrics>

#include "ScriptedUser.h"
#include "UiTest.h"
#include "platform/SystemTexts.h"
#include "ui/QtMessageBox.h"

namespace {

class MessageBoxTest : public UiTest {};

TEST_F(MessageBoxTest, ButtonsAndResultsFollowTheRequest) {
  struct SCase {
    const char* m_name;
    EMessageButtons m_buttons;
    QString m_press;
    int m_result;
    QStringList m_shown;
  };
  const QString ok = Text(SystemTexts::kButtonOk);
  const QString yes = Text(SystemTexts::kButtonYes);
  const QString no = Text(SystemTexts::kButtonNo);
  const SCase cases[] = {
      {"ok", EMessageButtons::Ok, ok, kResultOk, {ok}},
      {"yes", EMessageButtons::YesNo, yes, kResultYes, {yes, no}},
      {"no", EMessageButtons::YesNo, no, kResultNo, {yes, no}},
  };
  QWidget owner;
  owner.show();
  CQtMessageBox messageBox(&owner);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.m_name);
    CScriptedUser user;
    user.AnswerBox(c.m_press);
    // A disabled owner, as while a progress window stands, leaves the box usable.
    owner.setEnabled(false);
    const int result = messageBox.Show(QStringLiteral("a < b & (ToT)\nsecond line"), QStringLiteral("Caption"),
                                       c.m_buttons);
    owner.setEnabled(true);
    EXPECT_EQ(result, c.m_result);
    ASSERT_EQ(user.Boxes().size(), 1u);
    EXPECT_EQ(user.Boxes()[0].m_buttons, c.m_shown);
    EXPECT_EQ(user.Boxes()[0].m_icon, QMessageBox::NoIcon);
    EXPECT_EQ(user.Boxes()[0].m_caption, QStringLiteral("Caption"));
    EXPECT_EQ(user.Boxes()[0].m_text, QStringLiteral("a < b & (ToT)\nsecond line"));
  }
}

// Window managers cut a caption short that its box is too narrow for; these
// boxes' texts are shorter than their captions.
TEST_F(MessageBoxTest, EveryBoxIsWideEnoughForItsCaption) {
  const std::pair<const char*, const char*> boxes[] = {
      {SystemTexts::kStopped, SystemTexts::kCaptionNotice},
      {SystemTexts::kNoSavePath, SystemTexts::kCaptionError1},
      {"x", "a caption far longer than the box's own text"},
  };
  QWidget owner;
  owner.show();
  CQtMessageBox messageBox(&owner);
  for (const auto& [text, caption] : boxes) {
    SCOPED_TRACE(caption);
    int width = 0;
    QFont font;
    CScriptedUser user;
    user.OnModal<QMessageBox>(QStringLiteral("box"), [&](QMessageBox* box) {
      width = box->width();
      font = box->font();
      CScriptedUser::ClickLater(box->buttons().constFirst());
    });
    messageBox.Show(Text(text), Text(caption), EMessageButtons::Ok);
    EXPECT_TRUE(user.Pending().isEmpty());
    // The caption in bold, beside the window's icon and three title-bar
    // buttons, each a line and a half wide; Qt's own allowance is less.
    font.setBold(true);
    const QFontMetrics metrics(font);
    EXPECT_GE(width, metrics.horizontalAdvance(Text(caption)) + 6 * metrics.height());
  }
}

}  // namespace
