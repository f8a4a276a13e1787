#include "ADTIMGroup.h"

#include "sqliteADO.h"

void ADTIMGroup::getMemberArray()
{
    m_arrMember = sqliteADO::queryAllContactFromDBWith(m_strId);
}
