// Reader of section/key profile files (orvamanager.ini and the like). The
// caller owns the open FILE; the reader only rewinds and reads it.
// Results: 0 found, 1 not found, -1 rewind failed. value: room for 255 bytes.
#pragma once
#include <cstdio>

int ORVA_GetPrivateProfileString(const char* section, const char* key, char* value, FILE* fp);
int ORVA_GetPrivateProfileInt(const char* section, const char* key, int* value, FILE* fp);
