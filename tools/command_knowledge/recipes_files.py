"""Recipes: files, folders, text and archives."""
from model import recipe

recipe("find <folder> -type f -size +100M -exec ls -lh {} +",
       "Find files larger than 100 MB",
       """
       find large files
       find big files
       files larger than 100mb
       list huge files
       which files are biggest
       search for large files over 1gb
       """,
       "large, big, huge, biggest, size, files, space")

recipe("du -ah <folder> | sort -rh | head -n 20",
       "Largest files and folders under a folder",
       """
       largest files
       biggest files and folders
       what is taking up space
       what uses the most disk space
       sort folders by size
       top 20 largest files
       """,
       "largest, biggest, space, usage, sort, size")

recipe("du -sh <folder>",
       "Total size of a folder",
       """
       folder size
       how big is this folder
       size of a directory
       check directory size
       get the size of a folder
       total size of folder
       """,
       "size, folder, directory, total, big")

recipe("du -h -d 1 | sort -h",
       "Size of each subfolder here, smallest to largest",
       """
       size of each folder
       size of subfolders
       disk usage per directory
       which folder is biggest
       """,
       "size, subfolders, folders, directories, each")

recipe("df -h",
       "Free and used space on every mounted disk",
       """
       show disk usage
       disk space
       free disk space
       how much space is left
       check free space
       disk full
       check disk space
       remaining storage
       """,
       "disk, space, free, usage, storage, full, left, available")

recipe("ncdu <folder>",
       "Browse disk usage interactively",
       """
       interactive disk usage
       browse what uses disk space
       explore folder sizes
       """,
       "interactive, disk, usage, browse, space")

recipe("find <folder> -type f | wc -l",
       "Count the files under a folder",
       """
       count files in folder
       how many files in directory
       number of files
       count files recursively
       """,
       "count, number, files, many")

recipe("find . -iname '*<name>*'",
       "Find files by name, ignoring case",
       """
       find file by name
       search for a file
       locate a file
       where is a file named
       find files named
       search file name
       """,
       "find, search, locate, name, filename, file")

recipe("find . -type f -name '*.<extension>'",
       "Find files with an extension",
       """
       find all files with extension
       find all pdf files
       list all python files
       find files by type
       """,
       "extension, type, pdf, py, txt, jpg, files")

recipe("find . -type f -mmin -60",
       "Files modified in the last hour",
       """
       recently modified files
       files changed in the last hour
       what changed recently
       find recent files
       newest files
       """,
       "recent, recently, modified, changed, last, hour, new, newest")

recipe("find . -type f -mtime +30",
       "Files not modified for more than 30 days",
       """
       files older than 30 days
       find old files
       files not modified in a month
       """,
       "old, older, days, month, age, stale")

recipe("find . -type f -mtime +30 -delete",
       "Delete files older than 30 days",
       """
       delete files older than 30 days
       remove old files
       clean up old files
       purge old logs
       """,
       "delete, remove, old, older, cleanup, purge, days",
       destructive="delete")

recipe("find . -name '<pattern>' -delete",
       "Delete every file that matches a name pattern",
       """
       delete all files matching
       remove files by pattern
       delete all tmp files recursively
       delete files by extension
       """,
       "delete, remove, pattern, recursive, matching, extension",
       destructive="delete")

recipe("find . -empty",
       "Empty files and folders",
       """
       find empty files
       find empty folders
       list empty directories
       """,
       "empty, blank, zero")

recipe("find . -empty -type d -delete",
       "Delete empty folders",
       """
       delete empty folders
       remove empty directories
       """,
       "empty, delete, remove, folders, directories",
       destructive="delete")

recipe("find . -xtype l",
       "Broken symbolic links",
       """
       find broken symlinks
       find broken links
       dangling symbolic links
       """,
       "broken, symlink, symlinks, link, dangling")

recipe("find . -type f -exec md5sum {} + | sort | uniq -w32 -dD",
       "Files with identical contents",
       """
       find duplicate files
       identical files
       files with the same content
       """,
       "duplicate, duplicates, identical, same, copies")

recipe("grep -rn '<text>' <folder>",
       "Search for text in every file under a folder",
       """
       search text in files
       find text in files
       grep recursively
       search for a string in all files
       which files contain a word
       find in files
       search code for a word
       """,
       "search, text, string, word, contain, contains, inside, recursive, grep")

recipe("grep -rli '<text>' <folder>",
       "Names of files that contain some text, ignoring case",
       """
       list files containing text
       which files contain
       file names that contain a word
       """,
       "files, containing, contain, names, list")

recipe("grep -rn --exclude-dir={.git,node_modules} '<text>' .",
       "Search text but skip .git and node_modules",
       """
       search text excluding a folder
       grep exclude directory
       search code but skip node_modules
       """,
       "exclude, skip, ignore, node_modules, grep")

recipe("grep -i '<text>' <file>",
       "Lines of a file that contain text, ignoring case",
       """
       case insensitive search
       search ignoring case
       find lines containing
       """,
       "case, insensitive, ignore, lines, match")

recipe("grep -v '<text>' <file>",
       "Lines that do not contain some text",
       """
       lines not containing
       exclude lines matching
       invert match
       filter out lines
       """,
       "invert, exclude, without, not, filter")

recipe("grep -c '<text>' <file>",
       "Count matching lines",
       """
       count occurrences of a word
       how many times a word appears
       count matching lines
       """,
       "count, occurrences, times, matches, number")

recipe("sed -i 's/<old>/<new>/g' <file>",
       "Replace text in a file in place",
       """
       replace text in a file
       find and replace
       search and replace in file
       substitute a word in a file
       change every occurrence of a word
       """,
       "replace, substitute, change, edit, rename, text, word, sed")

recipe("grep -rl '<old>' . | xargs sed -i 's/<old>/<new>/g'",
       "Replace text in every file under this folder",
       """
       replace text in all files
       find and replace across files
       replace in multiple files recursively
       """,
       "replace, multiple, all, files, recursive, bulk, project")

recipe("sed -n '<start>,<end>p' <file>",
       "Print a range of lines of a file",
       """
       print specific lines
       show lines 10 to 20
       print a range of lines
       """,
       "range, lines, between, specific")

recipe("ls -lhS",
       "List files by size, largest first",
       """
       list files by size
       sort files by size
       ls sorted by size
       """,
       "size, sort, sorted, largest, list")

recipe("ls -lt",
       "List files by modification time, newest first",
       """
       list files by date
       sort files by time
       newest files first
       latest modified files
       """,
       "date, time, modified, newest, latest, sort")

recipe("ls -la",
       "List all files, hidden ones included, with details",
       """
       list all files
       show hidden files
       list hidden files
       list files with permissions
       list files in directory
       """,
       "hidden, dotfiles, all, details, permissions, list")

recipe("tree -L 2",
       "Folder structure two levels deep",
       """
       show directory tree
       folder structure
       display directory structure
       """,
       "tree, structure, hierarchy, nested")

recipe("rm -r <folder>",
       "Delete a folder and everything in it",
       """
       delete a folder
       remove a directory
       remove folder and contents
       delete directory recursively
       """,
       "delete, remove, folder, directory, recursive",
       destructive="delete")

recipe("rm -rf <folder>",
       "Delete a folder without any questions",
       """
       force delete folder
       force remove directory
       delete folder without asking
       """,
       "force, delete, remove, folder, directory",
       destructive="delete")

recipe("rm <file>",
       "Delete a file",
       """
       delete a file
       remove a file
       erase a file
       """,
       "delete, remove, erase, file",
       destructive="delete")

recipe("mkdir -p <path>",
       "Create a folder, with any missing parent folders",
       """
       create a folder
       make a directory
       create nested directories
       new folder
       create directory with parents
       """,
       "create, make, new, folder, directory, nested, parents")

recipe("cp -r <source> <destination>",
       "Copy a folder with everything in it",
       """
       copy a folder
       copy directory recursively
       duplicate a folder
       """,
       "copy, duplicate, folder, directory, recursive")

recipe("cp <file> <destination>",
       "Copy a file",
       """
       copy a file
       duplicate a file
       """,
       "copy, duplicate, file")

recipe("mv <old> <new>",
       "Rename or move a file or folder",
       """
       rename a file
       move a file
       rename a folder
       move a directory
       """,
       "rename, move, file, folder")

recipe("touch <file>",
       "Create an empty file",
       """
       create an empty file
       create a new file
       make a new file
       """,
       "create, empty, new, file")

recipe("chmod +x <file>",
       "Make a script executable",
       """
       make a script executable
       make file executable
       permission denied running a script
       allow a file to run
       """,
       "executable, execute, permission, script, run, denied")

recipe("chmod -R u+rwX,go-rwx <folder>",
       "Make a folder private to its owner",
       """
       change permissions recursively
       make a folder private
       restrict folder permissions
       """,
       "permissions, private, recursive, restrict, chmod")

recipe("sudo chown -R $USER:$USER <folder>",
       "Take ownership of a folder and everything in it",
       """
       change owner of a folder
       take ownership of files
       change file owner recursively
       fix permissions owned by root
       """,
       "owner, ownership, chown, root, recursive")

recipe("stat <file>",
       "Size, permissions, owner and times of a file",
       """
       file details
       file permissions
       when was a file modified
       file info
       """,
       "details, info, metadata, permissions, modified, timestamp")

recipe("ln -s <target> <link>",
       "Create a symbolic link",
       """
       create a symlink
       make a symbolic link
       create a shortcut to a file
       link a folder
       """,
       "symlink, symbolic, link, shortcut, soft")

recipe("wc -l <file>",
       "Count the lines of a file",
       """
       count lines in a file
       number of lines
       how many lines
       line count
       """,
       "count, lines, number, length")

recipe("tail -f <file>",
       "Follow a log file as it grows",
       """
       follow a log file
       watch a log file
       tail a log
       live log output
       monitor a file for new lines
       """,
       "follow, watch, tail, live, log, logs, stream")

recipe("tail -n 50 <file>",
       "Last 50 lines of a file",
       """
       last lines of a file
       end of a file
       show the last 50 lines
       """,
       "last, end, bottom, tail, lines")

recipe("head -n 20 <file>",
       "First 20 lines of a file",
       """
       first lines of a file
       beginning of a file
       top of a file
       """,
       "first, beginning, top, head, start, lines")

recipe("less <file>",
       "Read a long file page by page",
       """
       view a file
       view a log file
       read a long file
       read a file
       open a file in the terminal
       scroll through a file
       """,
       "view, read, page, scroll, open")

recipe("cat <file>",
       "Print a file",
       """
       print a file
       display file contents
       show contents of a file
       """,
       "print, display, contents, output")

recipe("diff -u <file1> <file2>",
       "Differences between two files",
       """
       compare two files
       difference between files
       diff two files
       what changed between two files
       """,
       "compare, difference, differences, diff, changes")

recipe("diff -rq <folder1> <folder2>",
       "Which files differ between two folders",
       """
       compare two folders
       compare directories
       differences between two directories
       """,
       "compare, folders, directories, difference")

recipe("sort <file> | uniq",
       "Remove duplicate lines",
       """
       remove duplicate lines
       unique lines
       deduplicate a file
       """,
       "duplicate, duplicates, unique, dedupe, distinct")

recipe("sort <file> | uniq -c | sort -rn",
       "Count how often each line occurs, most frequent first",
       """
       count unique lines
       most common lines
       frequency of each line
       count occurrences of each line
       """,
       "count, frequency, common, occurrences, histogram")

recipe("sort -t, -k<column> -n <file>",
       "Sort a CSV file by a numeric column",
       """
       sort by column
       sort a csv file
       sort numerically
       """,
       "sort, column, csv, numeric, numerically")

recipe("cut -d, -f<columns> <file>",
       "Pick columns from a CSV file",
       """
       extract a column
       get a column from a csv
       select fields
       """,
       "column, columns, csv, field, fields, extract")

recipe("awk '{print $<n>}' <file>",
       "Print one column of whitespace-separated text",
       """
       print a column
       print the first column
       get the nth field
       """,
       "column, field, awk, print")

recipe("awk '{sum += $<n>} END {print sum}' <file>",
       "Add up the numbers in a column",
       """
       sum a column
       add up numbers in a file
       total of a column
       """,
       "sum, total, add, numbers, column")

recipe("truncate -s 0 <file>",
       "Empty a file without deleting it",
       """
       empty a file
       clear a log file
       truncate a file
       """,
       "empty, clear, truncate, zero, wipe",
       destructive="delete")

recipe("shred -u <file>",
       "Overwrite a file and then delete it",
       """
       securely delete a file
       permanently erase a file
       shred a file
       """,
       "secure, securely, shred, erase, wipe, permanently",
       destructive="delete")

recipe("sha256sum <file>",
       "SHA-256 checksum of a file",
       """
       checksum of a file
       verify a download
       sha256 hash of a file
       file hash
       """,
       "checksum, hash, sha256, verify, integrity")

recipe("base64 -d <file>",
       "Decode base64 text",
       """
       decode base64
       base64 decode
       """,
       "decode, base64")

recipe("base64 -w 0 <file>",
       "Encode a file as base64",
       """
       encode base64
       base64 encode a file
       """,
       "encode, base64")

recipe("jq . <file>",
       "Pretty-print a JSON file",
       """
       pretty print json
       format json
       view json file
       parse json
       """,
       "json, pretty, format, parse, indent")

recipe("file <file>",
       "Tell what kind of file something is",
       """
       what type of file is this
       file type
       detect file type
       """,
       "type, kind, format, detect")

recipe("dos2unix <file>",
       "Convert Windows line endings to Unix",
       """
       convert line endings
       remove carriage returns
       windows line endings to unix
       """,
       "crlf, endings, carriage, windows, dos")

recipe("iconv -f <from> -t UTF-8 <file> -o <output>",
       "Convert a file's text encoding to UTF-8",
       """
       convert file encoding
       convert to utf8
       change text encoding
       """,
       "encoding, utf8, convert, charset")

recipe("split -b 100M <file> <prefix>",
       "Split a large file into 100 MB pieces",
       """
       split a large file
       split file into parts
       break a file into chunks
       """,
       "split, parts, chunks, pieces, large")

recipe("cat <prefix>* > <file>",
       "Join split pieces back into one file",
       """
       join split files
       merge files together
       combine files into one
       concatenate files
       """,
       "join, merge, combine, concatenate, pieces")

recipe("realpath <file>",
       "Absolute path of a file",
       """
       full path of a file
       absolute path
       get the real path
       """,
       "absolute, full, path, real")

recipe("pwd",
       "Print the current folder",
       """
       current directory
       where am i
       current folder
       print working directory
       """,
       "current, working, directory, folder, location")

recipe("cd -",
       "Go back to the previous folder",
       """
       go back to previous directory
       return to last folder
       """,
       "back, previous, last, return")

# archives
recipe("tar -xzf <archive.tar.gz>",
       "Extract a .tar.gz archive",
       """
       extract tar.gz
       extract tar gz
       untar a file
       unpack tar.gz
       decompress tgz
       extract a tarball
       open tar.gz
       """,
       "extract, untar, unpack, decompress, tar, gz, tgz, tarball, gzip")

recipe("tar -xf <archive.tar>",
       "Extract a tar archive of any compression",
       """
       extract tar
       extract a tar file
       unpack an archive
       extract archive
       """,
       "extract, unpack, tar, archive, untar")

recipe("tar -xzf <archive.tar.gz> -C <folder>",
       "Extract a .tar.gz archive into a chosen folder",
       """
       extract tar.gz to a folder
       extract to a specific directory
       untar into directory
       """,
       "extract, directory, folder, destination, into")

recipe("tar -czf <archive.tar.gz> <folder>",
       "Create a .tar.gz archive of a folder",
       """
       create tar.gz
       compress a folder
       make a tarball
       archive a directory
       tar a folder
       create archive
       """,
       "create, compress, archive, tar, gz, tarball, backup, pack")

recipe("tar -tf <archive.tar.gz>",
       "List what is inside a tar archive",
       """
       list contents of tar
       what is inside a tar.gz
       view tar contents
       """,
       "list, contents, inside, view, tar")

recipe("tar -xJf <archive.tar.xz>",
       "Extract a .tar.xz archive",
       """
       extract tar.xz
       extract tar xz
       unpack txz
       """,
       "extract, xz, txz, unpack")

recipe("tar -cJf <archive.tar.xz> <folder>",
       "Create a .tar.xz archive of a folder",
       """
       create tar.xz
       compress folder with xz
       """,
       "create, xz, compress")

recipe("tar --zstd -xf <archive.tar.zst>",
       "Extract a .tar.zst archive",
       """
       extract tar.zst
       extract zstd archive
       unpack zst
       """,
       "extract, zstd, zst, unpack")

recipe("tar --zstd -cf <archive.tar.zst> <folder>",
       "Create a .tar.zst archive of a folder",
       """
       create tar.zst
       compress folder with zstd
       """,
       "create, zstd, zst, compress")

recipe("tar -xjf <archive.tar.bz2>",
       "Extract a .tar.bz2 archive",
       """
       extract tar.bz2
       extract bz2
       """,
       "extract, bz2, bzip2")

recipe("unzip <archive.zip>",
       "Extract a zip file",
       """
       extract zip
       unzip a file
       open a zip file
       decompress zip
       unpack zip
       """,
       "extract, unzip, zip, decompress, unpack")

recipe("unzip <archive.zip> -d <folder>",
       "Extract a zip file into a chosen folder",
       """
       unzip to a folder
       extract zip to directory
       """,
       "extract, unzip, folder, directory, destination")

recipe("unzip -l <archive.zip>",
       "List what is inside a zip file",
       """
       list zip contents
       what is inside a zip
       """,
       "list, contents, zip, inside")

recipe("zip -r <archive.zip> <folder>",
       "Create a zip file of a folder",
       """
       create zip
       zip a folder
       compress folder to zip
       make a zip file
       """,
       "create, zip, compress, folder, archive")

recipe("gzip -k <file>",
       "Compress a file with gzip, keeping the original",
       """
       gzip a file
       compress a file
       """,
       "gzip, compress, gz")

recipe("gunzip <file.gz>",
       "Decompress a .gz file",
       """
       extract gz
       decompress gz
       unzip a gz file
       gunzip a file
       """,
       "gz, gunzip, decompress, extract")

recipe("xz -dk <file.xz>",
       "Decompress a .xz file",
       """
       extract xz
       decompress xz
       """,
       "xz, decompress, extract")

recipe("zstd -d <file.zst>",
       "Decompress a .zst file",
       """
       decompress zst
       extract zst file
       """,
       "zst, zstd, decompress, extract")

recipe("7z x <archive>",
       "Extract a 7z or rar archive",
       """
       extract 7z
       extract rar
       open a rar file
       """,
       "7z, rar, extract, 7zip")
