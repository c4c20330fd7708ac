/*
 * Gives each batch channel its caption for the run log and notices; a value outside the enum gives
 * an empty caption.
 */
#include "batchsnapshot.h"

QString BatchChannelCaption(BatchChannel channel)
{
    switch (channel) {
    case BatchChannel::Modem:
        return QStringLiteral("短信猫");
    case BatchChannel::Web1:
        return QStringLiteral("上网通道1");
    case BatchChannel::Web2:
        return QStringLiteral("上网通道2");
    case BatchChannel::Database:
        return QStringLiteral("数据库通道");
    }
    return {};
}
