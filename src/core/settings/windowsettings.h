#pragma once

#include "platform/options.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One stored setting of the main window, keyed by the control's object name.
struct WindowSetting
{
    enum class Kind { Text, Checked };

    QString control;
    Kind kind = Kind::Text;
    QString text;         // Kind::Text
    bool checked = false; // Kind::Checked
};

// The sixteen settings the main window keeps from one run to the next, in
// the store's order. A plain value: the GUI copies it from and to its
// controls; the store and the migration work on it.
class WindowSettings
{
public:
    // The window's values when nothing is stored, with the built-in defaults of
    // the options table.
    WindowSettings();
    // The same with the update address and the host of web channel 2's
    // address taken from the options file.
    [[nodiscard]] static WindowSettings defaults(const Options &options);
    // The address of web channel 2 on the built-in default host (port 9801,
    // path "/CASServer/services/SmsAPI"); "默认接口地址" uses the option's host.
    [[nodiscard]] static QString defaultWeb2Address();

    // The sixteen control names in the store's order.
    [[nodiscard]] static const QStringList &controlNames();
    [[nodiscard]] static std::optional<WindowSetting::Kind> kindOf(const QString &control);
    // The name the operator knows the setting by (the caption beside the control).
    [[nodiscard]] static QString label(const QString &control);

    [[nodiscard]] const QList<WindowSetting> &items() const { return m_items; }
    // Values of unknown controls or of the other kind: empty / false.
    [[nodiscard]] QString text(const QString &control) const;
    [[nodiscard]] bool checked(const QString &control) const;
    // False (and nothing changes) when control is not a setting of that kind.
    bool setText(const QString &control, const QString &text);
    bool setChecked(const QString &control, bool checked);

    friend bool operator==(const WindowSettings &a, const WindowSettings &b);

private:
    [[nodiscard]] const WindowSetting *find(const QString &control) const;
    [[nodiscard]] WindowSetting *find(const QString &control);

    QList<WindowSetting> m_items;
};

// "True" or "False" in any case, or a whole number (0 false, any other true);
// nothing for any other text.
[[nodiscard]] std::optional<bool> ParseSettingBoolean(const QString &text);
