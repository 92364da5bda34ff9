/* bare_files.c -- the peer of the many-files benchmark: a Windows GUI program that does only
 * what any installer must do for each file, and nothing else: it creates the file, writes its
 * bytes, sets its time and closes it.
 *
 * bare_files LIST: each line of LIST is "d NAME" (a folder, created when missing) or
 * "f SIZE NAME" (a file of SIZE bytes of one fixed pattern), NAME relative to the current
 * folder, with backslashes. Exit code 0 when every file was written, 1 otherwise. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    FILE* list = fopen(argv[1], "rb");
    if (list == NULL) return 2;
    /* One write of the whole file, as a decoder that fits the file in its window does. */
    static char data[1 << 20];
    memset(data, 'x', sizeof data);
    FILETIME modified;
    modified.dwLowDateTime = 0xD53E8000u; /* some day in 2020 */
    modified.dwHighDateTime = 0x01D5C2C5u;
    char line[1200];
    int failed = 0;
    while (fgets(line, sizeof line, list) != NULL) {
        line[strcspn(line, "\r\n")] = 0;
        if (line[0] == 'd' && line[1] == ' ') {
            CreateDirectoryA(line + 2, NULL);
            continue;
        }
        if (line[0] != 'f' || line[1] != ' ') continue;
        char* name = NULL;
        unsigned long size = strtoul(line + 2, &name, 10);
        if (name == NULL || *name != ' ') continue;
        ++name;
        HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                               FILE_FLAG_SEQUENTIAL_SCAN, NULL);
        if (h == INVALID_HANDLE_VALUE) {
            failed = 1;
            continue;
        }
        while (size > 0) {
            DWORD part = size > sizeof data ? (DWORD)sizeof data : (DWORD)size;
            DWORD done = 0;
            if (!WriteFile(h, data, part, &done, NULL) || done != part) {
                failed = 1;
                break;
            }
            size -= part;
        }
        SetFileTime(h, NULL, NULL, &modified);
        CloseHandle(h);
    }
    fclose(list);
    return failed;
}
