#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

class QAbstractButton;

// Plays the user while a test runs code that opens windows: a timer that fires
// inside every event loop, the modal ones and the progress windows' drains
// included, looks for the window that the next step waits for and acts on it.
class CScriptedUser : public QObject {
  Q_OBJECT

 public:
  struct SSeenBox {
    QString m_caption;
    QString m_text;
    QStringList m_buttons;
    QMessageBox::Icon m_icon = QMessageBox::NoIcon;
  };

  using Finder = std::function<QWidget*()>;
  using Action = std::function<void(QWidget*)>;

  CScriptedUser();
  ~CScriptedUser() override;

  // Waits until `find` returns a window, then acts on it.
  void Then(const QString& what, Finder find, Action act);
  // The active modal widget of type T.
  template <typename T>
  void OnModal(const QString& what, std::function<void(T*)> act) {
    Then(
        what, [] { return qobject_cast<T*>(ActiveModal()); },
        [act](QWidget* widget) { act(static_cast<T*>(widget)); });
  }
  // A visible top-level window of type T that no step has handled yet.
  template <typename T>
  void OnWindow(const QString& what, std::function<void(T*)> act) {
    Then(
        what, [this] { return static_cast<QWidget*>(FindWindow<T>()); },
        [act](QWidget* widget) { act(static_cast<T*>(widget)); });
  }
  // Records the next message box and presses the button with this text.
  void AnswerBox(const QString& buttonText);

  // Clicks from the event loop, so that a modal window the click opens does
  // not run inside the timer's own call.
  static void ClickLater(QAbstractButton* button);
  static QWidget* ActiveModal();

  const std::vector<SSeenBox>& Boxes() const { return m_boxes; }
  QStringList Pending() const;

 private:
  struct SStep {
    QString m_what;
    Finder m_find;
    Action m_act;
  };

  template <typename T>
  T* FindWindow() const;
  bool Handled(QWidget* widget) const;
  void Poll();

  QTimer m_timer;
  QElapsedTimer m_sinceLastStep;
  std::vector<SStep> m_steps;
  std::vector<QPointer<QWidget>> m_handled;
  std::vector<SSeenBox> m_boxes;
  bool m_bRescuing = false;
};

template <typename T>
T* CScriptedUser::FindWindow() const {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<T*>(widget);
    if (window && window->isVisible() && !Handled(window)) return window;
  }
  return nullptr;
}
