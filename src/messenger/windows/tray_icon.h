#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class QIcon;
class QSystemTrayIcon;

namespace messenger {

// The program's icon in the desktop's notification area.
class TrayIcon {
 public:
  enum class Button { Left, Right };
  using Clicked = std::function<void(Button)>;

  virtual ~TrayIcon() = default;
  // Whether the desktop has a notification area now.
  [[nodiscard]] virtual bool Available() const = 0;
  // Called when a mouse button was used on the icon; other buttons are not
  // reported.
  virtual void OnClick(Clicked clicked) = 0;
  // Puts the icon into the notification area, or changes it there.
  virtual void Show(const QIcon& icon, const QString& tip) = 0;
  virtual void Remove() = 0;
  // Where the icon is on the screen; empty where the desktop does not say.
  [[nodiscard]] virtual QRect Area() const = 0;
};

// The desktop's own notification area. An icon shown before the desktop has
// one appears when it does.
class SystemTrayIcon final : public TrayIcon {
 public:
  SystemTrayIcon();
  ~SystemTrayIcon() override;

  [[nodiscard]] bool Available() const override;
  void OnClick(Clicked clicked) override;
  void Show(const QIcon& icon, const QString& tip) override;
  void Remove() override;
  [[nodiscard]] QRect Area() const override;

 private:
  std::unique_ptr<QSystemTrayIcon> icon_;
  Clicked clicked_;
};

}  // namespace messenger
