# Sourced by the benchmarks that need nginx on 127.0.0.1 (bench/crawl/run.sh,
# bench/trap/run.sh): its own configuration under a scratch folder, a free port, no access
# log, keep-alive without a request limit.
#
#   nginx_start WORK HTTP_DIRECTIVES SERVER_DIRECTIVES
# sets nginx_pid and nginx_port; returns 1 (after printing nginx's error log) when nginx
# did not start. The caller stops it: kill "$nginx_pid".
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
nginx_pid=""
nginx_port=""

nginx_port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

nginx_try_port() {
  local work="$1" http="$2" server="$3" port="$4"
  cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  default_type text/html;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx/temp/body;
  proxy_temp_path $work/nginx/temp/proxy;
  fastcgi_temp_path $work/nginx/temp/fastcgi;
  uwsgi_temp_path $work/nginx/temp/uwsgi;
  scgi_temp_path $work/nginx/temp/scgi;
  $http
  server {
    listen 127.0.0.1:$port;
    $server
  }
}
CONF
  "$nginx_bin" -p "$work/nginx" -e "$work/nginx/logs/error.log" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!
  for _ in $(seq 100); do
    if ! kill -0 "$nginx_pid" 2>/dev/null; then nginx_pid=""; return 1; fi
    nginx_port_free "$port" || return 0
    sleep 0.05
  done
  return 1
}

nginx_start() {
  local work="$1" http="$2" server="$3" candidate
  mkdir -p "$work/nginx/logs" "$work/nginx/temp"
  for _ in $(seq 20); do
    candidate=$((20000 + RANDOM % 40000))
    nginx_port_free "$candidate" || continue
    if nginx_try_port "$work" "$http" "$server" "$candidate"; then nginx_port="$candidate"; return 0; fi
  done
  echo "nginx did not start" >&2
  cat "$work/nginx/logs/error.log" >&2 || true
  return 1
}
