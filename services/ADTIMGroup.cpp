/*
 * Fills a group's member list from the store, replacing the list held before.
 */
#include "services/ADTIMGroup.h"

#include "services/sqliteADO.h"

void ADTIMGroup::getMemberArray()
{
    m_arrMember = sqliteADO::queryAllContactFromDBWith(m_strId);
}
