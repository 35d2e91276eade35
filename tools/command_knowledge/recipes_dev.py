"""Recipes: git, containers, clusters and language tools."""
from model import recipe

recipe("git reset --soft HEAD~1",
       "Undo the last commit, keeping its changes staged",
       """
       undo last commit
       undo commit
       uncommit
       revert last commit but keep changes
       remove last commit
       undo git commit
       """,
       "undo, uncommit, commit, last, reset, soft")

recipe("git reset --hard HEAD~1",
       "Throw away the last commit and its changes",
       """
       delete last commit
       discard last commit completely
       undo last commit and discard changes
       """,
       "discard, delete, hard, commit, last",
       destructive="discard")

recipe("git revert <commit>",
       "Undo a commit that was already pushed, with a new commit",
       """
       revert a pushed commit
       undo a commit that was pushed
       revert a commit
       """,
       "revert, pushed, undo, commit, public")

recipe("git commit --amend",
       "Change the last commit or its message",
       """
       change last commit message
       edit commit message
       amend commit
       fix last commit
       add file to last commit
       """,
       "amend, message, fix, edit, last, commit")

recipe("git restore <file>",
       "Discard local changes to a file",
       """
       discard changes
       discard local changes to a file
       undo changes to a file
       revert file to last commit
       throw away my edits
       """,
       "discard, undo, revert, changes, restore, file",
       destructive="discard")

recipe("git restore --staged <file>",
       "Unstage a file, keeping its changes",
       """
       unstage a file
       undo git add
       remove file from staging
       """,
       "unstage, staged, staging, undo, add")

recipe("git reset --hard && git clean -fd",
       "Discard every local change and untracked file",
       """
       discard all local changes
       reset everything to last commit
       clean working directory
       """,
       "discard, all, reset, clean, everything, working",
       destructive="discard")

recipe("git fetch origin && git reset --hard origin/<branch>",
       "Make the local branch exactly match the remote",
       """
       reset branch to remote
       force pull
       overwrite local changes with remote
       match origin
       """,
       "reset, remote, origin, overwrite, force, pull",
       destructive="discard")

recipe("git clean -fd",
       "Delete untracked files and folders",
       """
       remove untracked files
       delete untracked files
       git clean
       """,
       "untracked, clean, remove, delete",
       destructive="delete")

recipe("git switch -c <branch>",
       "Create a branch and switch to it",
       """
       create a new branch
       new branch
       create branch and switch
       start a feature branch
       """,
       "branch, create, new, switch, checkout, feature")

recipe("git switch <branch>",
       "Switch to another branch",
       """
       switch branch
       change branch
       checkout a branch
       go to another branch
       """,
       "switch, change, checkout, branch")

recipe("git branch -d <branch>",
       "Delete a local branch",
       """
       delete a branch
       delete local branch
       remove a branch
       """,
       "delete, remove, branch, local",
       destructive="delete")

recipe("git push origin --delete <branch>",
       "Delete a branch on the remote",
       """
       delete remote branch
       remove branch from origin
       """,
       "delete, remote, branch, origin",
       destructive="delete")

recipe("git branch -m <new-name>",
       "Rename the current branch",
       """
       rename a branch
       rename current branch
       """,
       "rename, branch")

recipe("git branch --show-current",
       "Name of the current branch",
       """
       current branch
       which branch am i on
       current git branch name
       """,
       "current, branch, name")

recipe("git branch -a",
       "Local and remote branches",
       """
       list branches
       list all branches
       remote branches
       """,
       "branches, list, remote, all")

recipe("git log --oneline --graph --decorate --all",
       "History of every branch as a graph",
       """
       git log graph
       show commit history
       commit history
       view branch history
       pretty git log
       """,
       "log, graph, history, commits, tree")

recipe("git log -p -- <file>",
       "History of one file with its changes",
       """
       history of a file
       who changed a file
       changes to a file over time
       """,
       "history, file, changes, log")

recipe("git blame <file>",
       "Who last changed each line of a file",
       """
       who changed this line
       who wrote this code
       git blame
       """,
       "blame, author, line, who, wrote")

recipe("git diff --staged",
       "Changes staged for the next commit",
       """
       show staged changes
       diff of staged files
       what will be committed
       """,
       "staged, diff, changes, cached")

recipe("git diff",
       "Changes not yet staged",
       """
       show changes
       what changed
       what did i change
       unstaged changes
       git diff
       """,
       "diff, changes, unstaged, modified")

recipe("git show --stat <commit>",
       "Files changed by a commit",
       """
       files changed in a commit
       changes in last commit
       what changed in the last commit
       show a commit
       what changed in a commit
       """,
       "commit, files, changed, show, stat")

recipe("git status -sb",
       "Short status with the branch",
       """
       git status
       what files changed
       show modified files
       """,
       "status, modified, changed, files")

recipe("git add -A && git commit -m '<message>'",
       "Stage everything and commit",
       """
       commit all changes
       commit everything
       save changes to git
       """,
       "commit, all, everything, save, stage")

recipe("git stash push -u -m '<message>'",
       "Put all uncommitted changes aside",
       """
       stash changes
       save changes for later
       shelve changes
       put work aside
       """,
       "stash, shelve, save, later, aside")

recipe("git stash pop",
       "Bring back the latest stashed changes",
       """
       apply stash
       restore stashed changes
       unstash
       pop stash
       """,
       "stash, pop, apply, unstash, restore")

recipe("git push -u origin <branch>",
       "Push a new branch and track it",
       """
       push new branch
       push branch to remote
       set upstream branch
       publish a branch
       """,
       "push, upstream, remote, branch, publish")

recipe("git push --force-with-lease",
       "Force-push safely after rewriting history",
       """
       force push
       push after rebase
       """,
       "force, push, rebase, rewrite")

recipe("git pull --rebase",
       "Pull and put local commits on top",
       """
       pull with rebase
       update branch without merge commit
       """,
       "pull, rebase, update")

recipe("git rebase -i HEAD~<n>",
       "Squash, reorder or edit the last commits",
       """
       squash commits
       combine last commits
       interactive rebase
       edit older commit
       """,
       "squash, combine, interactive, rebase, reorder")

recipe("git merge --abort",
       "Give up a merge that has conflicts",
       """
       abort merge
       cancel a merge
       undo merge with conflicts
       """,
       "abort, cancel, merge, conflict, conflicts")

recipe("git diff --name-only --diff-filter=U",
       "Files with merge conflicts",
       """
       list conflicted files
       merge conflicts
       resolve conflicts
       """,
       "conflict, conflicts, unmerged, resolve")

recipe("git cherry-pick <commit>",
       "Copy one commit onto the current branch",
       """
       cherry pick a commit
       apply a commit from another branch
       """,
       "cherry, pick, apply, commit")

recipe("git reflog",
       "Where HEAD has been; find lost commits",
       """
       recover deleted commit
       find lost commit
       undo a reset
       recover deleted branch
       """,
       "reflog, recover, lost, deleted, undo")

recipe("git bisect start",
       "Find the commit that introduced a bug",
       """
       find which commit broke something
       find the commit that introduced a bug
       git bisect
       """,
       "bisect, bug, broke, regression, search")

recipe("git clone <url>",
       "Copy a repository to this machine",
       """
       clone a repository
       download a git repo
       clone repo
       """,
       "clone, repository, repo, download, copy, get, github, gitlab, checkout, fetch")

recipe("git init",
       "Start a new repository here",
       """
       create a git repository
       initialize git
       new repo
       """,
       "init, initialize, new, repository, repo")

recipe("git remote -v",
       "Remote repositories and their URLs",
       """
       show remotes
       remote url
       where does this repo push to
       """,
       "remote, url, origin")

recipe("git remote set-url origin <url>",
       "Point origin at another URL",
       """
       change remote url
       change origin
       switch remote from https to ssh
       """,
       "remote, url, origin, change, ssh")

recipe("git tag -a <version> -m '<message>' && git push origin <version>",
       "Tag a release and push the tag",
       """
       create a tag
       tag a release
       push tags
       """,
       "tag, release, version, push")

recipe("git rm --cached <file>",
       "Stop tracking a file but keep it on disk",
       """
       untrack a file
       stop tracking a file
       remove file from git but keep it
       ignore a file already committed
       """,
       "untrack, cached, gitignore, ignore, tracking")

recipe("git config --global user.name '<name>' && git config --global user.email '<email>'",
       "Set your name and email for commits",
       """
       set git username
       configure git user
       set git email
       """,
       "config, username, email, name, identity")

recipe("git submodule update --init --recursive",
       "Fetch and check out all submodules",
       """
       update submodules
       init submodules
       clone submodules
       """,
       "submodule, submodules, init, update")

recipe("git log -S '<text>'",
       "Commits that added or removed some text",
       """
       search commit history for text
       find when a line was added
       """,
       "search, history, pickaxe, added, removed")

recipe("git log --author='<name>'",
       "Commits by one author",
       """
       commits by author
       my commits
       """,
       "author, commits, by")

# containers
recipe("docker ps -a",
       "All containers, stopped ones too",
       """
       list containers
       list all docker containers
       running containers
       show docker containers
       """,
       "containers, list, docker, running, stopped")

recipe("docker stop $(docker ps -q)",
       "Stop every running container",
       """
       stop all containers
       stop all docker containers
       """,
       "stop, all, containers")

recipe("docker system prune -a",
       "Remove unused containers, images, networks and cache",
       """
       clean up docker
       docker taking too much space
       remove unused docker images
       free docker disk space
       """,
       "prune, clean, cleanup, unused, space, images",
       destructive="prune")

recipe("docker exec -it <container> sh",
       "Open a shell inside a running container",
       """
       shell into container
       enter a docker container
       get a shell in container
       exec into container
       bash inside docker
       """,
       "shell, enter, exec, bash, inside, container")

recipe("docker logs -f <container>",
       "Follow a container's output",
       """
       docker logs
       follow container logs
       container output
       """,
       "logs, follow, container, output")

recipe("docker build -t <name> .",
       "Build an image from the Dockerfile here",
       """
       build docker image
       build a dockerfile
       create docker image
       """,
       "build, image, dockerfile")

recipe("docker run -d -p <host_port>:<container_port> --name <name> <image>",
       "Run a container in the background with a published port",
       """
       run a docker container
       start a container
       run image with port mapping
       expose a port in docker
       """,
       "run, container, port, publish, expose, mapping")

recipe("docker run --rm -it <image> sh",
       "Try out an image in a throwaway container",
       """
       run interactive container
       temporary container
       """,
       "interactive, temporary, throwaway, rm")

recipe("docker images",
       "Local images",
       """
       list docker images
       show images
       """,
       "images, list, local")

recipe("docker compose up -d",
       "Start the services of docker-compose.yml",
       """
       docker compose up
       start compose services
       start all containers from compose file
       """,
       "compose, up, start, services")

recipe("docker compose down",
       "Stop and remove the compose services",
       """
       docker compose down
       stop compose services
       """,
       "compose, down, stop")

recipe("docker compose logs -f <service>",
       "Follow the logs of compose services",
       """
       compose logs
       follow compose logs
       """,
       "compose, logs, follow")

recipe("docker system df",
       "Disk space used by Docker",
       """
       docker disk usage
       container disk usage
       how much space does docker use
       space used by images and containers
       """,
       "docker, disk, space, usage, containers, images")

recipe("docker cp <container>:<path> <destination>",
       "Copy a file out of a container",
       """
       copy file from container
       copy file out of docker
       """,
       "copy, cp, container, file")

recipe("docker stats",
       "Live resource use of containers",
       """
       container resource usage
       docker cpu memory usage
       """,
       "stats, resource, usage, cpu, memory")

# kubernetes
recipe("kubectl get pods -A",
       "Pods in every namespace",
       """
       list pods
       list all pods
       show pods in all namespaces
       kubernetes pods
       """,
       "pods, list, namespaces, kubernetes, k8s")

recipe("kubectl logs -f <pod>",
       "Follow the logs of a pod",
       """
       pod logs
       follow pod logs
       kubernetes logs
       """,
       "logs, pod, follow, kubernetes")

recipe("kubectl exec -it <pod> -- sh",
       "Open a shell inside a pod",
       """
       shell into pod
       exec into a pod
       enter a pod
       """,
       "shell, exec, pod, enter")

recipe("kubectl port-forward svc/<service> <local_port>:<port>",
       "Reach a cluster service on a local port",
       """
       port forward to a pod
       access a kubernetes service locally
       """,
       "forward, port, service, local, kubernetes")

recipe("kubectl config use-context <context>",
       "Switch to another cluster",
       """
       switch kubernetes context
       change cluster
       use another cluster
       """,
       "context, cluster, switch, kubeconfig")

recipe("kubectl config get-contexts",
       "Available cluster contexts",
       """
       list kubernetes contexts
       list clusters
       """,
       "contexts, clusters, list")

recipe("kubectl rollout restart deployment/<name>",
       "Restart every pod of a deployment",
       """
       restart a deployment
       restart pods
       redeploy
       """,
       "restart, deployment, rollout, pods, redeploy")

recipe("kubectl scale --replicas=<n> deployment/<name>",
       "Change the number of pods of a deployment",
       """
       scale a deployment
       change replicas
       """,
       "scale, replicas, deployment")

recipe("kubectl describe pod <pod>",
       "Details and events of a pod",
       """
       why is my pod failing
       describe a pod
       pod events
       """,
       "describe, pod, events, failing, crash")

recipe("kubectl apply -f <file.yaml>",
       "Apply a manifest to the cluster",
       """
       apply a yaml file
       deploy to kubernetes
       apply manifest
       """,
       "apply, yaml, manifest, deploy")

# language tools and builds
recipe("npm install",
       "Install the project's Node.js dependencies",
       """
       install node dependencies
       install npm packages
       install dependencies from package.json
       """,
       "npm, node, dependencies, packages, install")

recipe("npm install <package>",
       "Add a Node.js package to the project",
       """
       add an npm package
       install a node package
       """,
       "npm, add, package, node")

recipe("npm install -D <package>",
       "Add a Node.js development dependency",
       """
       install dev dependency
       save as dev dependency
       """,
       "dev, development, dependency, npm")

recipe("npm run <script>",
       "Run a script of package.json",
       """
       run npm script
       start the dev server
       run build script
       """,
       "npm, script, run, dev, build, start")

recipe("npm ls -g --depth=0",
       "Global npm packages",
       """
       list global npm packages
       globally installed node packages
       """,
       "global, npm, packages, list")

recipe("npm outdated",
       "Node.js packages with newer versions",
       """
       outdated npm packages
       check for package updates
       """,
       "outdated, updates, npm, versions")

recipe("python3 -m venv .venv && . .venv/bin/activate",
       "Create and enter a Python virtual environment",
       """
       create python virtual environment
       python venv
       make a virtualenv
       activate virtual environment
       """,
       "venv, virtualenv, virtual, environment, python, activate")

recipe("pip install -r requirements.txt",
       "Install the packages listed in requirements.txt",
       """
       install requirements
       install python dependencies
       pip install requirements
       """,
       "requirements, pip, python, dependencies, install")

recipe("pip install <package>",
       "Install a Python package",
       """
       install python package
       pip install
       """,
       "pip, python, package, install")

recipe("pip freeze > requirements.txt",
       "Save installed Python packages to requirements.txt",
       """
       save python dependencies
       generate requirements file
       """,
       "freeze, requirements, pip, save")

recipe("python3 -m http.server 8000",
       "Serve the current folder over HTTP",
       """
       start a simple web server
       share files over http
       serve current directory
       quick http server
       """,
       "http, server, web, serve, share, static")

recipe("cargo build --release",
       "Build a Rust project with optimisations",
       """
       build rust project
       cargo release build
       """,
       "rust, cargo, build, release")

recipe("cargo new <name>",
       "Start a new Rust project",
       """
       new rust project
       create rust app
       """,
       "rust, cargo, new, project")

recipe("go mod tidy",
       "Tidy the module requirements of a Go project",
       """
       go dependencies
       clean go modules
       """,
       "go, golang, modules, tidy, dependencies")

recipe("go test ./...",
       "Run every Go test",
       """
       run go tests
       test go project
       """,
       "go, golang, test, tests")

recipe("cmake -S . -B build && cmake --build build -j",
       "Configure and build a CMake project",
       """
       build cmake project
       compile with cmake
       configure cmake
       """,
       "cmake, build, compile, configure, cpp")

recipe("make -j$(nproc)",
       "Build with make on every core",
       """
       build in parallel
       compile faster
       make with all cores
       compile the project
       """,
       "make, parallel, compile, build, cores")

recipe("gcc -Wall -O2 -o <program> <file.c>",
       "Compile a C file",
       """
       compile c program
       compile a c file
       """,
       "compile, c, gcc")

recipe("valgrind --leak-check=full <program>",
       "Check a program for memory leaks",
       """
       find memory leaks
       check for leaks
       """,
       "memory, leak, leaks, valgrind")

recipe("gdb --args <program> <args>",
       "Debug a program",
       """
       debug a program
       debug a crash
       """,
       "debug, debugger, crash, gdb")
