#pragma once

#include "platform/LoginItem.h"

#include <QString>
#include <QStringList>

#include <optional>

// Start at login through the desktop's autostart folder ($XDG_CONFIG_HOME/autostart, by
// default ~/.config/autostart): one desktop entry of ours that starts `program`.
class XdgLoginItem : public LoginItem {
public:
    // `configHome` empty: $XDG_CONFIG_HOME, else ~/.config, read at each call.
    explicit XdgLoginItem(QString program, QString configHome = {});

    bool isEnabled() const override;
    bool registerItem() override;
    bool unregisterItem() override;

    // Where our entry lives.
    QString entryPath() const;

    static constexpr char kEntryName[] = "brisko-desk.desktop";

    // The Exec value that starts `program` with no arguments, quoted as desktop entries
    // require; none for a path no entry can hold (a line break, or not absolute).
    static std::optional<QString> execValue(const QString& program);
    // The program an Exec value starts (its first argument, unquoted); none when the value
    // cannot be read.
    static std::optional<QString> execProgram(const QString& value);

private:
    QString configHome() const;

    QString m_program;
    QString m_configHome;
};
