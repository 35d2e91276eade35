"""Containers, clusters, language tools and builds."""
from model import doc, brief

doc("docker", "Build, run and manage containers and images",
    "docker [options] command",
    r"""
    ps :: list running containers
    run :: start a new container from an image
    exec :: run a command in a running container
    images :: list local images
    build :: build an image from a Dockerfile
    logs :: show a container's output
    compose :: run multi-container applications
    system prune :: remove unused data
    """,
    r"""
    docker ps
    docker run --rm -it ubuntu bash
    docker compose up -d
    """)

doc("docker run", "Create and start a new container from an image",
    "docker run [options] image [command]",
    r"""
    -d :: run in the background (detached)
    -it :: interactive with a terminal
    --rm :: remove the container when it exits
    -p HOST:CONTAINER :: publish a port
    -v HOST:CONTAINER :: mount a folder or volume
    -e NAME=VALUE :: set an environment variable
    --name NAME :: name the container
    --network NET :: attach to a network
    --restart unless-stopped :: restart policy
    """,
    r"""
    docker run --rm -it debian:12 bash
    docker run -d -p 8080:80 --name web nginx
    docker run -v "$PWD":/app -w /app node:20 npm test
    """)

doc("docker ps", "List containers",
    "docker ps [options]",
    r"""
    -a :: include stopped containers
    -q :: only ids
    --filter KEY=VALUE :: filter, such as status=exited
    --format TEMPLATE :: choose columns
    """,
    r"""
    docker ps
    docker ps -a
    docker ps --format '{{.Names}}\t{{.Status}}'
    """)

doc("docker exec", "Run a command inside a running container",
    "docker exec [options] container command",
    r"""
    -it :: interactive with a terminal
    -u USER :: run as USER
    -w DIR :: working directory
    -e NAME=VALUE :: set an environment variable
    """,
    r"""
    docker exec -it web sh
    docker exec -it db psql -U postgres
    """)

doc("docker logs", "Show the output of a container",
    "docker logs [options] container",
    r"""
    -f :: follow new output
    --tail N :: only the last N lines
    --since TIME :: since TIME, such as 10m
    -t :: show timestamps
    """,
    r"""
    docker logs -f web
    docker logs --tail 100 --since 1h api
    """)

doc("docker build", "Build an image from a Dockerfile",
    "docker build [options] path",
    r"""
    -t NAME:TAG :: name and tag the image
    -f FILE :: use another Dockerfile
    --no-cache :: do not reuse cached layers
    --build-arg NAME=VALUE :: set a build argument
    --platform PLATFORM :: target platform, such as linux/arm64
    """,
    r"""
    docker build -t myapp:latest .
    docker build -f Dockerfile.prod --no-cache -t myapp:prod .
    """)

doc("docker images", "List local images",
    "docker images [options] [repository]",
    r"""
    -a :: include intermediate images
    -q :: only ids
    --filter dangling=true :: untagged images
    """,
    r"""
    docker images
    docker images -f dangling=true
    """)

doc("docker stop", "Stop running containers",
    "docker stop [options] container...",
    r"""
    -t SECS :: seconds to wait before killing
    """,
    r"""
    docker stop web
    docker stop $(docker ps -q)
    """)

doc("docker rm", "Remove containers",
    "docker rm [options] container...",
    r"""
    -f :: stop and remove a running container
    -v :: also remove anonymous volumes
    """,
    r"""
    docker rm web
    docker rm $(docker ps -aq -f status=exited)
    """,
    destructive="delete")

doc("docker rmi", "Remove images",
    "docker rmi [options] image...",
    r"""
    -f :: force removal
    """,
    r"""
    docker rmi myapp:old
    docker rmi $(docker images -q -f dangling=true)
    """,
    destructive="delete")

doc("docker pull", "Download an image from a registry",
    "docker pull [options] image[:tag]",
    r"""
    --platform PLATFORM :: pull for another platform
    -a :: all tags
    """,
    r"""
    docker pull postgres:16
    """)

doc("docker compose", "Run multi-container applications from a compose file",
    "docker compose [options] command",
    r"""
    up -d :: create and start everything in the background
    down :: stop and remove the containers and networks
    ps :: list the services' containers
    logs -f :: follow the services' output
    build :: build the services' images
    restart SERVICE :: restart one service
    exec SERVICE CMD :: run a command in a service
    -f FILE :: use another compose file
    """,
    r"""
    docker compose up -d
    docker compose logs -f api
    docker compose down -v
    docker compose exec db psql -U postgres
    """)

doc("docker system prune", "Remove stopped containers, unused networks, images and build cache",
    "docker system prune [options]",
    r"""
    -a :: remove all unused images, not just dangling ones
    --volumes :: also remove unused volumes
    -f :: do not ask for confirmation
    """,
    r"""
    docker system prune
    docker system prune -a --volumes
    """,
    destructive="prune")

doc("kubectl", "Command-line client for Kubernetes clusters",
    "kubectl [command] [type] [name] [flags]",
    r"""
    -n NAMESPACE :: work in NAMESPACE
    -A :: all namespaces
    -o yaml|json|wide :: output format
    --context NAME :: use another cluster context
    -l KEY=VALUE :: select by label
    """,
    r"""
    kubectl get pods
    kubectl -n kube-system get all
    kubectl get nodes -o wide
    """)

doc("kubectl get", "List Kubernetes resources such as pods, services and deployments",
    "kubectl get type [name] [flags]",
    r"""
    -A :: all namespaces
    -n NS :: one namespace
    -o wide :: more columns
    -o yaml :: full definition
    -w :: watch for changes
    -l KEY=VALUE :: filter by label
    """,
    r"""
    kubectl get pods -A
    kubectl get deploy,svc -n web
    kubectl get pod api-0 -o yaml
    """)

doc("kubectl describe", "Show details and events of a Kubernetes resource",
    "kubectl describe type name [flags]",
    r"""
    -n NS :: namespace
    """,
    r"""
    kubectl describe pod api-7d9f
    kubectl describe node worker-1
    """)

doc("kubectl logs", "Print the logs of a container in a pod",
    "kubectl logs [flags] pod [-c container]",
    r"""
    -f :: follow new output
    -c NAME :: container in the pod
    --previous :: logs of the previous, crashed instance
    --tail N :: last N lines
    --since 1h :: only the last hour
    -l KEY=VALUE :: pods with a label
    """,
    r"""
    kubectl logs -f api-7d9f
    kubectl logs --previous api-7d9f -c app
    kubectl logs -l app=web --tail 50
    """)

doc("kubectl exec", "Run a command in a container of a pod",
    "kubectl exec [flags] pod -- command",
    r"""
    -it :: interactive with a terminal
    -c NAME :: container in the pod
    """,
    r"""
    kubectl exec -it api-7d9f -- sh
    kubectl exec deploy/web -- env
    """)

doc("kubectl apply", "Create or update resources from a file or folder",
    "kubectl apply -f file|dir|url [flags]",
    r"""
    -f FILE :: manifest file, folder or URL
    -k DIR :: apply a kustomization
    --dry-run=client :: only show what would be sent
    """,
    r"""
    kubectl apply -f deployment.yaml
    kubectl apply -f k8s/
    """)

doc("kubectl delete", "Delete Kubernetes resources",
    "kubectl delete type name | -f file [flags]",
    r"""
    -f FILE :: delete what a manifest defines
    -l KEY=VALUE :: by label
    --force --grace-period=0 :: delete at once
    """,
    r"""
    kubectl delete pod api-7d9f
    kubectl delete -f deployment.yaml
    """,
    destructive="delete")

doc("kubectl port-forward", "Forward a local port to a port of a pod or service",
    "kubectl port-forward type/name local:remote",
    r"""
    --address ADDR :: local address to listen on
    """,
    r"""
    kubectl port-forward svc/web 8080:80
    kubectl port-forward pod/db-0 5432
    """)

doc("kubectl config", "Show and switch cluster contexts and kubeconfig settings",
    "kubectl config subcommand",
    r"""
    get-contexts :: list contexts
    current-context :: print the current context
    use-context NAME :: switch to context NAME
    set-context --current --namespace=NS :: change the default namespace
    """,
    r"""
    kubectl config get-contexts
    kubectl config use-context staging
    kubectl config set-context --current --namespace=web
    """)

doc("kubectl rollout", "Manage rollouts: restart, status, undo",
    "kubectl rollout status|restart|undo|history type/name",
    r"""
    restart :: restart all pods of a deployment
    status :: wait for and report a rollout
    undo :: go back to the previous version
    history :: list revisions
    """,
    r"""
    kubectl rollout restart deployment/web
    kubectl rollout status deployment/web
    kubectl rollout undo deployment/web
    """)

doc("kubectl scale", "Change the number of replicas of a deployment",
    "kubectl scale --replicas=N type/name",
    r"""
    --replicas=N :: the wanted number of pods
    """,
    r"""
    kubectl scale --replicas=3 deployment/web
    """)

doc("npm", "Node.js package manager: install packages and run project scripts",
    "npm command [args]",
    r"""
    install :: install dependencies of package.json (npm i)
    run SCRIPT :: run a script of package.json
    test :: run the test script
    init -y :: create a package.json
    ls :: list installed packages
    outdated :: list packages with newer versions
    update :: update packages within their ranges
    audit fix :: fix known vulnerabilities
    -g :: act on global packages
    """,
    r"""
    npm install
    npm run dev
    npm ls -g --depth=0
    """)

doc("npm install", "Install a package, or every dependency of the project",
    "npm install [options] [package...]",
    r"""
    -D :: save as a development dependency
    -g :: install globally
    -E :: save an exact version
    --omit=dev :: skip development dependencies
    """,
    r"""
    npm install
    npm install express
    npm install -D typescript
    npm install -g pnpm
    """)

doc("npm run", "Run a script defined in package.json",
    "npm run script [-- args]",
    r"""
    -- ARGS :: pass ARGS to the script
    --if-present :: no error when the script is missing
    """,
    r"""
    npm run build
    npm run test -- --watch
    npm run
    """)

doc("npx", "Run a command from an npm package without installing it globally",
    "npx [options] command [args]",
    r"""
    -y :: install the package without asking
    -p PKG :: package that provides the command
    """,
    r"""
    npx create-react-app my-app
    npx prettier --write .
    """)

doc("node", "Run JavaScript with Node.js",
    "node [options] [script.js] [args]",
    r"""
    -e CODE :: evaluate CODE
    --inspect :: enable the debugger
    --watch :: restart when files change
    -v :: print the version
    """,
    r"""
    node server.js
    node -e 'console.log(process.versions)'
    """)

doc("python3", "Run Python programs, modules or an interactive interpreter",
    "python3 [options] [script.py | -m module | -c code] [args]",
    r"""
    -m MODULE :: run a library module as a script
    -c CODE :: run CODE
    -i :: stay interactive after the script
    -V :: print the version
    -m venv DIR :: create a virtual environment
    -m http.server PORT :: serve this folder over HTTP
    """,
    r"""
    python3 script.py
    python3 -m venv .venv
    python3 -m http.server 8000
    python3 -m json.tool data.json
    """)

doc("pip", "Install and manage Python packages",
    "pip command [options]",
    r"""
    install PKG :: install a package
    install -r FILE :: install the packages listed in FILE
    install -U PKG :: upgrade a package
    uninstall PKG :: remove a package
    list :: installed packages
    freeze :: installed packages in requirements format
    show PKG :: details of a package
    --user :: install into your home directory
    """,
    r"""
    pip install requests
    pip install -r requirements.txt
    pip freeze > requirements.txt
    pip list --outdated
    """)

doc("cargo", "Rust's build tool and package manager",
    "cargo command [options]",
    r"""
    new NAME :: create a new project
    build :: compile the project (--release for optimised)
    run :: build and run
    test :: run the tests
    check :: check for errors without building
    add CRATE :: add a dependency
    update :: update dependencies
    clippy :: run the linter
    fmt :: format the code
    """,
    r"""
    cargo new hello
    cargo build --release
    cargo run -- --help
    cargo add serde --features derive
    """)

doc("go", "Go toolchain: build, run, test and manage modules",
    "go command [arguments]",
    r"""
    run FILE :: compile and run
    build :: compile packages and dependencies
    test ./... :: run every test
    mod init NAME :: start a module
    mod tidy :: add missing and remove unused modules
    get PKG :: add a dependency
    install PKG@latest :: install a program
    fmt ./... :: format code
    vet ./... :: report suspicious code
    """,
    r"""
    go run .
    go build -o bin/app ./cmd/app
    go test ./...
    go mod tidy
    """)

doc("make", "Build a project by running the rules in its Makefile",
    "make [options] [target...]",
    r"""
    -j N :: run N jobs in parallel
    -C DIR :: run in DIR
    -f FILE :: use another makefile
    -n :: print the commands without running them
    -B :: rebuild everything
    -k :: keep going after errors
    """,
    r"""
    make
    make -j$(nproc)
    make clean
    sudo make install
    """)

doc("cmake", "Configure and build C and C++ projects",
    "cmake -S source -B build [options] | cmake --build build",
    r"""
    -S DIR :: source folder
    -B DIR :: build folder
    -G GENERATOR :: build system, such as Ninja
    -D NAME=VALUE :: set a cache variable, such as CMAKE_BUILD_TYPE=Release
    --build DIR :: build a configured folder
    -j N :: with --build, parallel jobs
    --install DIR :: install a built project
    """,
    r"""
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
    cmake --build build -j
    sudo cmake --install build
    """)

doc("gcc", "GNU C compiler",
    "gcc [options] file...",
    r"""
    -o FILE :: name of the output
    -c :: compile only, no linking
    -g :: debugging information
    -O2 :: optimise
    -Wall -Wextra :: more warnings
    -I DIR :: add a header folder
    -l LIB :: link with a library
    """,
    r"""
    gcc -Wall -O2 -o hello hello.c
    gcc -g -c util.c
    """)

doc("gdb", "GNU debugger: run a program step by step and inspect crashes",
    "gdb [options] [program [core|pid]]",
    r"""
    --args PROG ARGS :: pass arguments to the program
    -p PID :: attach to a running process
    run :: (inside) start the program
    bt :: (inside) print the backtrace
    break LOCATION :: (inside) set a breakpoint
    """,
    r"""
    gdb ./app
    gdb --args ./app --verbose
    gdb -p 4242
    """)

doc("valgrind", "Find memory leaks and memory errors in programs",
    "valgrind [options] program [args]",
    r"""
    --leak-check=full :: details of each leak
    --track-origins=yes :: where uninitialised values come from
    --tool=NAME :: another tool, such as callgrind
    """,
    r"""
    valgrind --leak-check=full ./app
    """)

doc("vim", "Powerful modal text editor",
    "vim [options] [file...]",
    r"""
    +N :: open at line N
    -d A B :: compare files side by side
    -R :: read-only
    :wq :: (inside) save and quit
    :q! :: (inside) quit without saving
    """,
    r"""
    vim ~/.zshrc
    vim +42 main.c
    vim -d old.txt new.txt
    """)

doc("nano", "Simple, easy text editor for the terminal",
    "nano [options] [file]",
    r"""
    -l :: show line numbers
    +N :: open at line N
    -m :: enable mouse support
    Ctrl-O :: (inside) save
    Ctrl-X :: (inside) exit
    """,
    r"""
    nano notes.txt
    sudo nano /etc/hosts
    """)
