"""git and its subcommands."""
from model import doc, brief

doc("git", "Distributed version control: track changes to files and share them",
    "git [--version] [-C path] command [args]",
    r"""
    -C PATH :: run as if started in PATH
    --version :: print the git version
    --no-pager :: print without a pager
    -c NAME=VALUE :: set a configuration value for this run
    """,
    r"""
    git status
    git -C ~/projects/app pull
    git --no-pager log -5
    """)

doc("git init", "Create a new, empty git repository in a folder",
    "git init [options] [directory]",
    r"""
    -b NAME :: name of the first branch, such as main
    --bare :: repository without a working tree (for servers)
    """,
    r"""
    git init
    git init -b main my-project
    """)

doc("git clone", "Copy a remote repository to a new local folder",
    "git clone [options] url [directory]",
    r"""
    --depth N :: fetch only the last N commits (shallow)
    -b BRANCH :: check out BRANCH instead of the default
    --recurse-submodules :: also clone submodules
    --single-branch :: fetch only one branch
    """,
    r"""
    git clone https://github.com/user/repo.git
    git clone --depth 1 git@github.com:user/repo.git
    git clone -b develop https://example.com/repo.git app
    """)

doc("git status", "Show changed, staged and untracked files in the working tree",
    "git status [options] [path...]",
    r"""
    -s :: short format
    -b :: show the branch and its tracking state
    --ignored :: also list ignored files
    -u no :: hide untracked files
    """,
    r"""
    git status
    git status -sb
    """)

doc("git add", "Stage changes for the next commit",
    "git add [options] path...",
    r"""
    . :: stage everything in this folder
    -A :: stage all changes, including deletions, in the whole tree
    -p :: choose hunks interactively
    -u :: stage changes to tracked files only
    -n :: dry run
    """,
    r"""
    git add README.md
    git add -A
    git add -p src/main.c
    """)

doc("git commit", "Record the staged changes as a new commit",
    "git commit [options]",
    r"""
    -m MSG :: use MSG as the commit message
    -a :: stage every change to tracked files first
    --amend :: replace the last commit (message or content)
    --no-edit :: with --amend, keep the message
    -v :: show the diff in the editor
    --fixup COMMIT :: make a fixup commit for later autosquash
    -S :: sign the commit
    """,
    r"""
    git commit -m "Fix login timeout"
    git commit -am "Update docs"
    git commit --amend --no-edit
    """)

doc("git push", "Send local commits to a remote repository",
    "git push [options] [remote] [branch]",
    r"""
    -u :: set the upstream so later pushes need no arguments
    --force-with-lease :: overwrite the remote branch only if nobody else changed it
    -f :: force: overwrite the remote branch
    --tags :: push all tags
    --delete BRANCH :: delete a remote branch
    """,
    r"""
    git push
    git push -u origin feature/login
    git push --force-with-lease
    git push origin --delete old-branch
    """)

doc("git pull", "Fetch from a remote and integrate the changes into the current branch",
    "git pull [options] [remote] [branch]",
    r"""
    --rebase :: rebase local commits on top instead of merging
    --ff-only :: only fast-forward; refuse to merge
    --autostash :: stash local changes around the pull
    """,
    r"""
    git pull
    git pull --rebase origin main
    git pull --ff-only
    """)

doc("git fetch", "Download commits, branches and tags from a remote without merging",
    "git fetch [options] [remote]",
    r"""
    --all :: fetch every remote
    -p :: prune remote branches that were deleted
    --tags :: fetch all tags
    """,
    r"""
    git fetch
    git fetch --all -p
    """)

doc("git branch", "List, create, rename or delete branches",
    "git branch [options] [name]",
    r"""
    -a :: list local and remote branches
    -r :: list remote branches
    -d NAME :: delete a merged branch
    -D NAME :: delete a branch even if unmerged
    -m NEW :: rename the current branch
    -v :: show the last commit of each branch
    --show-current :: print the current branch name
    --merged :: branches already merged into this one
    """,
    r"""
    git branch
    git branch -a
    git branch -d feature/old
    git branch -m main
    """)

doc("git checkout", "Switch branches or restore files from a commit",
    "git checkout [options] branch | git checkout [commit] -- path",
    r"""
    -b NAME :: create a branch and switch to it
    -- PATH :: restore PATH, discarding local changes
    - :: go back to the previous branch
    """,
    r"""
    git checkout main
    git checkout -b feature/search
    git checkout -- src/app.js
    git checkout v1.2.0
    """)

doc("git switch", "Switch to another branch",
    "git switch [options] branch",
    r"""
    -c NAME :: create a branch and switch to it
    - :: go back to the previous branch
    --detach COMMIT :: look at a commit without a branch
    """,
    r"""
    git switch main
    git switch -c fix/crash
    git switch -
    """)

doc("git restore", "Discard changes in files or unstage them",
    "git restore [options] path...",
    r"""
    --staged :: unstage, keeping the changes in the working tree
    --source COMMIT :: take the content from COMMIT
    -W :: restore the working tree (default)
    """,
    r"""
    git restore app.py
    git restore --staged app.py
    git restore --source HEAD~2 config.yml
    """,
    destructive="discard")

doc("git merge", "Join another branch's history into the current branch",
    "git merge [options] branch",
    r"""
    --no-ff :: always create a merge commit
    --squash :: combine the changes without making a merge commit
    --abort :: stop a merge with conflicts and go back
    --continue :: finish after resolving conflicts
    """,
    r"""
    git merge feature/login
    git merge --no-ff release
    git merge --abort
    """)

doc("git rebase", "Replay commits on top of another base, rewriting history",
    "git rebase [options] [upstream]",
    r"""
    -i BASE :: interactive: reorder, squash, edit or drop commits
    --continue :: go on after resolving a conflict
    --abort :: stop and go back to where you started
    --autosquash :: apply fixup commits automatically
    --onto NEW :: move commits onto NEW
    """,
    r"""
    git rebase main
    git rebase -i HEAD~3
    git rebase --continue
    """)

doc("git log", "Show the commit history",
    "git log [options] [revision range] [-- path]",
    r"""
    --oneline :: one short line per commit
    --graph :: draw the branch graph
    --all :: commits of all branches
    -p :: show each commit's diff
    --stat :: show changed files
    -n N :: only N commits
    --author=NAME :: commits by NAME
    --since=DATE :: commits after DATE
    -S TEXT :: commits that add or remove TEXT
    --follow FILE :: history of one file across renames
    """,
    r"""
    git log --oneline --graph --all
    git log -p -- src/app.py
    git log --author=alice --since='2 weeks ago'
    """)

doc("git diff", "Show changes between the working tree, the index and commits",
    "git diff [options] [commit [commit]] [-- path]",
    r"""
    --staged :: changes staged for the next commit
    --stat :: only a summary per file
    --name-only :: only the names of changed files
    -w :: ignore white space
    --word-diff :: show changed words
    A..B :: changes between two commits or branches
    """,
    r"""
    git diff
    git diff --staged
    git diff main..feature --stat
    """)

doc("git show", "Show a commit, tag or file at a revision",
    "git show [options] [object]",
    r"""
    --stat :: list changed files
    --name-only :: only file names
    REV:PATH :: the content of PATH at REV
    """,
    r"""
    git show
    git show --stat HEAD~1
    git show main:README.md
    """)

doc("git reset", "Move the current branch to another commit, unstaging or discarding changes",
    "git reset [--soft|--mixed|--hard] [commit] | git reset [path]",
    r"""
    --soft :: move the branch, keep changes staged
    --mixed :: move the branch, keep changes unstaged (default)
    --hard :: move the branch and discard all changes
    HEAD~1 :: the commit before the last one
    PATH :: unstage PATH
    """,
    r"""
    git reset --soft HEAD~1
    git reset --hard origin/main
    git reset README.md
    """)

doc("git revert", "Create a new commit that undoes an earlier commit",
    "git revert [options] commit...",
    r"""
    --no-edit :: keep the generated message
    -n :: apply the undo without committing
    -m 1 :: revert a merge commit, keeping its first parent
    """,
    r"""
    git revert HEAD
    git revert a1b2c3d --no-edit
    """)

doc("git stash", "Put uncommitted changes aside and bring them back later",
    "git stash [push|pop|apply|list|drop|show] [options]",
    r"""
    push -m MSG :: stash with a message
    -u :: include untracked files
    pop :: apply the latest stash and drop it
    apply :: apply a stash and keep it
    list :: list stashes
    drop :: delete a stash
    show -p :: show a stash's diff
    """,
    r"""
    git stash
    git stash push -u -m "half done"
    git stash pop
    git stash list
    """)

doc("git tag", "Create, list or delete tags that name commits, such as releases",
    "git tag [options] [name] [commit]",
    r"""
    -a NAME -m MSG :: annotated tag with a message
    -d NAME :: delete a tag
    -l PATTERN :: list tags matching PATTERN
    """,
    r"""
    git tag
    git tag -a v1.4.0 -m "Release 1.4.0"
    git push origin v1.4.0
    """)

doc("git remote", "Manage the remote repositories you track",
    "git remote [-v] | git remote add|remove|rename|set-url ...",
    r"""
    -v :: list remotes with their URLs
    add NAME URL :: add a remote
    remove NAME :: remove a remote
    set-url NAME URL :: change a remote's URL
    rename OLD NEW :: rename a remote
    """,
    r"""
    git remote -v
    git remote add upstream https://github.com/org/repo.git
    git remote set-url origin git@github.com:me/repo.git
    """)

doc("git cherry-pick", "Apply the changes of existing commits onto the current branch",
    "git cherry-pick [options] commit...",
    r"""
    -x :: note the original commit in the message
    -n :: apply without committing
    --continue :: go on after resolving conflicts
    --abort :: stop and go back
    """,
    r"""
    git cherry-pick a1b2c3d
    git cherry-pick -x main~2
    """)

doc("git blame", "Show who last changed each line of a file, and in which commit",
    "git blame [options] file",
    r"""
    -L START,END :: only lines START to END
    -w :: ignore white-space changes
    -C :: detect lines moved or copied from other files
    """,
    r"""
    git blame src/server.go
    git blame -L 40,60 app.py
    """)

doc("git clean", "Delete untracked files from the working tree",
    "git clean [options] [path]",
    r"""
    -n :: dry run: show what would be deleted
    -f :: really delete (required)
    -d :: also delete untracked directories
    -x :: also delete ignored files
    -i :: interactive
    """,
    r"""
    git clean -n
    git clean -fd
    git clean -fdx
    """,
    destructive="delete")

doc("git config", "Read and write git settings",
    "git config [--global|--local] name [value]",
    r"""
    --global :: settings for your user (~/.gitconfig)
    --local :: settings for this repository
    --list :: list all settings
    --unset NAME :: remove a setting
    -e :: open the settings file in an editor
    """,
    r"""
    git config --global user.name "Alice Example"
    git config --global user.email alice@example.com
    git config --list --show-origin
    git config --global init.defaultBranch main
    """)

doc("git rm", "Remove files from the working tree and from the index",
    "git rm [options] path...",
    r"""
    --cached :: stop tracking the file but keep it on disk
    -r :: remove directories recursively
    -f :: force removal of modified files
    """,
    r"""
    git rm old.txt
    git rm --cached .env
    git rm -r --cached build/
    """,
    destructive="delete")

doc("git mv", "Move or rename a tracked file",
    "git mv [options] source destination",
    r"""
    -f :: overwrite the destination
    -n :: dry run
    """,
    r"""
    git mv utils.js helpers.js
    """)

doc("git reflog", "Show where branch tips and HEAD have been; find lost commits",
    "git reflog [show] [ref]",
    r"""
    show REF :: the log of REF
    --date=relative :: show times
    """,
    r"""
    git reflog
    git reset --hard HEAD@{2}
    """)

doc("git bisect", "Binary search through history for the commit that introduced a bug",
    "git bisect start|good|bad|reset|run ...",
    r"""
    start :: begin a search
    bad [COMMIT] :: mark a commit as broken
    good COMMIT :: mark a commit as working
    run CMD :: let a script decide each step
    reset :: finish and go back
    """,
    r"""
    git bisect start
    git bisect bad
    git bisect good v1.0
    git bisect run make test
    """)

doc("git submodule", "Manage repositories nested inside a repository",
    "git submodule [add|update|status|foreach] ...",
    r"""
    add URL PATH :: add a submodule
    update --init --recursive :: fetch and check out all submodules
    status :: show submodule commits
    foreach CMD :: run CMD in each submodule
    """,
    r"""
    git submodule update --init --recursive
    git submodule add https://github.com/org/lib.git vendor/lib
    """)

doc("git worktree", "Check out several branches of one repository in separate folders",
    "git worktree add|list|remove ...",
    r"""
    add PATH BRANCH :: a new working tree for BRANCH at PATH
    list :: list working trees
    remove PATH :: delete a working tree
    prune :: clean up stale entries
    """,
    r"""
    git worktree add ../app-hotfix hotfix
    git worktree list
    """)

brief("git grep", "Search tracked files of a repository for a pattern",
      "git grep [options] pattern [revision] [-- path]")
brief("git shortlog", "Summarise commit history by author",
      "git shortlog [-sn] [revision range]",
      "git shortlog -sn")
brief("git describe", "Name a commit after the nearest tag",
      "git describe [--tags] [--always] [commit]")
brief("git apply", "Apply a patch file to the working tree",
      "git apply [--check] [-3] patch")
brief("git format-patch", "Turn commits into patch files for sending by email",
      "git format-patch [-N] [revision range]")
brief("git archive", "Create a tar or zip archive of a tree of the repository",
      "git archive --format=zip -o out.zip HEAD")
brief("git gc", "Clean up and compress the repository's internal files",
      "git gc [--aggressive] [--prune=now]")
brief("git ls-files", "List the files git tracks",
      "git ls-files [options] [path]")
brief("git rev-parse", "Resolve names of commits and print repository paths",
      "git rev-parse [--show-toplevel] [--short] ref")
brief("git am", "Apply patches from a mailbox as commits",
      "git am [options] mbox...")
