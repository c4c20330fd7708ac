#pragma once

#include <QByteArray>
#include <QString>

// Outcome of one cipher call: the bytes (or text) on success, otherwise the
// reason, whose text is the one the operator sees.
struct CipherResult
{
    bool ok = false;
    QByteArray bytes;
    QString error;

    [[nodiscard]] static CipherResult success(QByteArray value) { return {true, std::move(value), {}}; }
    [[nodiscard]] static CipherResult failure(QString reason) { return {false, {}, std::move(reason)}; }
};

struct CipherTextResult
{
    bool ok = false;
    QString text;
    QString error;
};

// The two reasons a cipher call can fail.
inline const QString kCipherTrailingZero = QStringLiteral("错误：最后一个字符为空！");
inline const QString kCipherNotHex = QStringLiteral("错误：不是十六进制的字符串！");
