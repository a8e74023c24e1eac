  // The search and the order live in the address (#q=…&sort=…), so a search
  // is a step Back returns from, and a link or a reload shows it again.
  function stateOfAddress() {
    var params = new URLSearchParams(location.hash.replace(/^#/, ''));
    var sort = params.get('sort') || '';
    return { q: params.get('q') || '', sort: kSorts[sort] ? sort : '' };
  }
  function addressOf(next) {
    var params = new URLSearchParams();
    if (next.q) params.set('q', next.q);
    if (next.sort) params.set('sort', next.sort);
    return '#' + params.toString();
  }
  function showState(next) {
    state = next;
    if (field.value !== next.q) field.value = next.q;
    if (next.sort) select.value = next.sort;
    else select.selectedIndex = -1;
    render();
  }
  // A new search or a new order is a step Back returns from; the keys of
  // one search replace each other.
  function changeState(next, bNewStep) {
    state = next;
    render();
    var address = addressOf(next);
    if (address === addressOf(stateOfAddress())) return;
    if (bNewStep) location.hash = address;
    else location.replace(address);
  }

  field.addEventListener('input', function () {
    withData(function () {
      if (field.value !== state.q) changeState({ q: field.value, sort: state.sort }, state.q === '' && field.value !== '');
    });
  });
  select.addEventListener('change', function () {
    withData(function () { changeState({ q: state.q, sort: select.value }, true); });
  });
  // Reaching for a control is the first use: the data is then on its way.
  var prepare = function () { withData(function () {}); };
  field.addEventListener('focus', prepare);
  select.addEventListener('focus', prepare);
  select.addEventListener('pointerdown', prepare);
  window.addEventListener('hashchange', function () {
    var next = stateOfAddress();
    if (next.q !== state.q || next.sort !== state.sort) withData(function () { showState(next); });
  });

  var asked = stateOfAddress();
  if (asked.q || asked.sort) withData(function () { showState(asked); });
  else showState(asked);
  root.setAttribute('data-pv-ready', '');
