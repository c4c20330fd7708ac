#pragma once

#include <QProxyStyle>

class QLineEdit;

// Masks password edits with "*", whatever the platform style would draw.
class StarPasswordStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

    // Puts the edit into password mode with "*" as the mask.
    static void apply(QLineEdit *edit);
};
