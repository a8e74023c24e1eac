/*
 * Works through a queue of find-and-act steps from a timer that ticks on each pass of the running
 * event loop. Only the front step is tried, so steps happen strictly in the order they were added,
 * and at most one per tick. Clicks and rejections are queued, so the timer's call returns before
 * they take effect. A step that waits too long fails the test, drops the remaining steps and
 * switches to closing dialogs.
 */
#include "ScriptedUser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>

namespace {

// Long enough for a slow machine under sanitizers; a step never reached
// otherwise hangs the test in a modal loop.
constexpr qint64 kStepTimeoutMs = 30000;

}  // namespace

CScriptedUser::CScriptedUser() {
  m_timer.setInterval(0);
  connect(&m_timer, &QTimer::timeout, this, &CScriptedUser::Poll);
  m_timer.start();
  m_sinceLastStep.start();
}

CScriptedUser::~CScriptedUser() = default;

void CScriptedUser::Then(const QString& what, Finder find, Action act) {
  m_steps.push_back({what, std::move(find), std::move(act)});
  m_sinceLastStep.restart();
}

void CScriptedUser::AnswerBox(const QString& buttonText) {
  // A box whose button press is still queued must not count as the next one.
  Then(
      QStringLiteral("message box, then ") + buttonText,
      [this]() -> QWidget* {
        auto* box = qobject_cast<QMessageBox*>(ActiveModal());
        return box && !Handled(box) ? box : nullptr;
      },
      [this, buttonText](QWidget* widget) {
    auto* box = static_cast<QMessageBox*>(widget);
    // Recorded before the button is looked up, so a box that lacks it still shows up in Boxes().
    SSeenBox seen;
    seen.m_caption = box->windowTitle();
    seen.m_text = box->text();
    seen.m_icon = box->icon();
    QAbstractButton* target = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      seen.m_buttons << button->text();
      if (button->text() == buttonText) target = button;
    }
    m_boxes.push_back(seen);
    if (target) {
      ClickLater(target);
    } else {
      ADD_FAILURE() << "no button " << buttonText.toStdString() << " in " << seen.m_text.toStdString();
      QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
    }
      });
}

void CScriptedUser::ClickLater(QAbstractButton* button) {
  QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
}

QWidget* CScriptedUser::ActiveModal() {
  QWidget* modal = QApplication::activeModalWidget();
  return modal && modal->isVisible() ? modal : nullptr;
}

QStringList CScriptedUser::Pending() const {
  QStringList pending;
  for (const SStep& step : m_steps) pending << step.m_what;
  return pending;
}

bool CScriptedUser::Handled(QWidget* widget) const {
  for (const QPointer<QWidget>& handled : m_handled) {
    // A QPointer turns null when its widget is destroyed, so a new window that gets the old
    // address does not count as handled.
    if (handled == widget) return true;
  }
  return false;
}

void CScriptedUser::Poll() {
  if (m_bRescuing) {
    // Closes whatever is left open, so the test can end and report.
    if (auto* dialog = qobject_cast<QDialog*>(ActiveModal()))
      QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    return;
  }
  if (m_steps.empty()) return;
  QWidget* target = m_steps.front().m_find();
  if (target) {
    // Taken out of the queue before it runs: the action may call Then(), and growing the vector
    // would move the step being executed.
    SStep step = std::move(m_steps.front());
    m_steps.erase(m_steps.begin());
    m_handled.emplace_back(target);
    m_sinceLastStep.restart();
    step.m_act(target);
    return;
  }
  if (m_sinceLastStep.elapsed() > kStepTimeoutMs) {
    // Pending() has to be read before the steps are cleared, or the message would name nothing.
    ADD_FAILURE() << "never came: " << Pending().join(QStringLiteral("; ")).toStdString();
    m_steps.clear();
    m_bRescuing = true;
  }
}
