/*
 * Maps the stored gateway settings onto the connection's login values and onto a database batch's
 * row values.
 */
#include "gatewaystartup.h"

GatewayLogin GatewayLoginOf(const MobileInfo &info)
{
    return {info.MobileUserName, info.MobilePassword, info.MobileServerIp, info.MobileServerPort,
            info.MobileServerName};
}

void SetRowValuesFrom(DatabaseBatch &batch, const MobileInfo &info)
{
    batch.setRowValues(MobileTableName(info.MobileUserName), info.SendUserName, info.SendPhone);
}
