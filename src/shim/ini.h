// Ini-file store: the profile functions over plain "[section]" / "key=value"
// text files. A file is parsed once into a cache (at most 32 files) and read
// from it while the file on disk is unchanged; every change rewrites the whole
// file through a unique temporary file in the same folder that is flushed,
// synced and renamed over it, so no reader ever sees a half-written file.
// Section and key names compare without case (ASCII); paths byte for byte.
// Every function may be called from any thread (one recursive mutex).
#pragma once

// Copies the value of section/key (trimmed: outer blanks and one pair of
// matching quotes removed) into out, at most size - 1 bytes and a NUL, and
// returns its length; a missing key gives def (null = empty), untrimmed.
// A null key lists the section's key names, a null section all section names,
// each followed by a NUL and the list by a second NUL (size must be >= 2).
int GetPrivateProfileString(const char* section, const char* key, const char* def, char* out, int size,
                            const char* path);

// The leading decimal digits of the value; def when missing, empty or not a
// number (a 0 counts only when the text starts with "0").
int GetPrivateProfileInt(const char* section, const char* key, int def, const char* path);

// Sets section/key to value and writes the file back at once (nothing is
// written when the value is already equal). A null value removes the key, a
// null key the whole section. False for names the file would not read back
// as themselves (a null or empty section, a section holding ']', an empty key,
// a key holding '=' or beginning with '[', a blank or a tab), for a name or
// value holding a line break, or when the file could not be written (the
// cache then forgets the change and re-reads the file).
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path);

// Every key of the section as "key=value\0", then one more NUL; returns the
// bytes before that last NUL (size - 2 when cut).
int GetPrivateProfileSection(const char* section, char* buffer, int size, const char* path);

// Replaces the section's keys by entries: "key=value\0" texts ended by an
// empty text; entries without '=', with a line break or with a key that
// WritePrivateProfileString refuses are skipped. False for a section that
// WritePrivateProfileString refuses.
bool WritePrivateProfileSection(const char* section, const char* entries, const char* path);

// size bytes stored as upper-case hex digits plus a checksum byte. Reading
// fails (buffer untouched) unless the value decodes to exactly size bytes
// with a matching checksum.
bool GetPrivateProfileStruct(const char* section, const char* key, void* buffer, int size, const char* path);
bool WritePrivateProfileStruct(const char* section, const char* key, const void* data, int size, const char* path);

// Copies src without outer tabs/spaces and without one pair of matching outer
// quotes, at most size - 1 bytes and a NUL; nothing when size <= 0.
void lstrcpyn_trimmed(char* dst, const char* src, int size);
