/*
 * ext_parm.cpp - the settings block: defaults, reading stored bytes, the profile.
 *
 * Reading starts from the defaults and overlays only the fields that lie wholly inside the
 * stored size, then checks each field, as the line plug-in's block does. The profile is queried
 * into a buffer one byte larger than the block, so a longer entry is recognised unread.
 */
#include "ext_parm.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "one_line.h"

static const ULONG kFieldEnds[] = {
    offsetof(EXT_PARM, reserved) + 3,
    offsetof(EXT_PARM, sendCommand) + EXT_COMMAND_LEN,
    offsetof(EXT_PARM, receiveCommand) + EXT_COMMAND_LEN,
};

#define HEADER_CB (2 * sizeof(ULONG))

void ExtParmDefaults(const EXT_PROTOCOL* pr, PEXT_PARM pp) {
  memset(pp, 0, sizeof *pp);
  pp->cb = sizeof(EXT_PARM);
  pp->version = EXT_PARM_VERSION;
  if (pr->fNamed) Say(pp->name, sizeof pp->name, "%s", pr->name);
  Say(pp->sendCommand, sizeof pp->sendCommand, "%s", pr->sendCommand);
  Say(pp->receiveCommand, sizeof pp->receiveCommand, "%s", pr->receiveCommand);
}

BOOL ExtNameValid(PCSZ name) {
  size_t i, len = strlen(name);
  BOOL seen = FALSE;
  if (len == 0 || len >= PIP_NAME_LEN) return FALSE;
  for (i = 0; i < len; i++) {
    if (name[i] < 0x20 || name[i] > 0x7E) return FALSE;
    if (name[i] != ' ') seen = TRUE;
  }
  return seen;
}

void ExtParmCheck(const EXT_PROTOCOL* pr, PEXT_PARM pp) {
  pp->cb = sizeof(EXT_PARM);
  pp->version = EXT_PARM_VERSION;
  pp->name[sizeof pp->name - 1] = '\0';
  memset(pp->reserved, 0, sizeof pp->reserved);
  if (!pr->fNamed)
    pp->name[0] = '\0';
  else if (!ExtNameValid(pp->name))
    Say(pp->name, sizeof pp->name, "%s", pr->name);
  pp->sendCommand[sizeof pp->sendCommand - 1] = '\0';
  pp->receiveCommand[sizeof pp->receiveCommand - 1] = '\0';
}

BOOL ExtParmFromBytes(const EXT_PROTOCOL* pr, const void* data, ULONG cb, PEXT_PARM pp) {
  EXT_PARM stored;
  ULONG header[2];
  ULONG i;

  if (data == NULL || cb < HEADER_CB || cb > sizeof(EXT_PARM)) {
    ExtParmDefaults(pr, pp);
    return FALSE;
  }
  ExtParmDefaults(pr, &stored);
  memcpy(&stored, data, cb); /* before pp is written: data may be pp itself */
  ExtParmDefaults(pr, pp);
  memcpy(header, &stored, sizeof header);
  if (header[0] != cb || header[1] == 0 || header[1] > EXT_PARM_VERSION) return FALSE;
  /* A field cut by the stored size keeps its default whole. */
  for (i = 0; i < sizeof kFieldEnds / sizeof kFieldEnds[0]; i++) {
    ULONG end = kFieldEnds[i];
    ULONG start = i == 0 ? HEADER_CB : kFieldEnds[i - 1];
    if (end > cb) memcpy((BYTE*)&stored + start, (const BYTE*)pp + start, end - start);
  }
  memcpy(pp, &stored, sizeof stored);
  ExtParmCheck(pr, pp);
  return TRUE;
}

PCSZ ExtProtocolName(const EXT_PROTOCOL* pr, const EXT_PARM* pp) {
  return pr->fNamed && ExtNameValid(pp->name) ? pp->name : pr->name;
}

void LoadExtParm(const EXT_PROTOCOL* pr, PEXT_PARM pp) {
  BYTE buffer[sizeof(EXT_PARM) + 1];
  ULONG cb = sizeof buffer;
  if (!PrfQueryProfileData(HINI_USERPROFILE, PRF_APPNAME, pr->prfKey, buffer, &cb)) cb = 0;
  ExtParmFromBytes(pr, buffer, cb, pp);
}

BOOL StoreExtParm(const EXT_PROTOCOL* pr, const EXT_PARM* pp) {
  EXT_PARM block;
  memcpy(&block, pp, sizeof block);
  ExtParmCheck(pr, &block);
  return PrfWriteProfileData(HINI_USERPROFILE, PRF_APPNAME, pr->prfKey, &block, sizeof block);
}
