  // The search, the order and the view live in the address
  // (#q=…&sort=…&view=grid), so each is a step Back returns from, and a
  // link or a reload shows it again. The view is also remembered, and a page
  // opened without one in its address shows the remembered one. #entry=N,
  // left by the dialog, scrolls to the page's entry N. Only known values are
  // taken from the address: anything else is as if absent.
  var kViewKey = 'pemtar-viewer-view';
  function storedView() {
    var view = stored(kViewKey);
    return isKnown(kViews, view) ? view : 'list';
  }
  function stateOfAddress(bOpening) {
    var params = new URLSearchParams(location.hash.replace(/^#/, ''));
    var sort = params.get('sort') || '';
    var view = params.get('view');
    return {
      q: params.get('q') || '', sort: isKnown(kSorts, sort) ? sort : '',
      view: isKnown(kViews, view) ? view : bOpening ? storedView() : 'list'
    };
  }
  function entryOfAddress() {
    var entry = new URLSearchParams(location.hash.replace(/^#/, '')).get('entry');
    return entry !== null && /^[0-9]{1,9}$/.test(entry) ? Number(entry) : -1;
  }
  function addressOf(next) {
    var params = new URLSearchParams();
    if (next.q) params.set('q', next.q);
    if (next.sort) params.set('sort', next.sort);
    if (next.view !== 'list') params.set('view', next.view);
    return '#' + params.toString();
  }
  function sameState(a, b) { return a.q === b.q && a.sort === b.sort && a.view === b.view; }
  function showState(next) {
    state = next;
    if (field.value !== next.q) field.value = next.q;
    select.value = next.sort;
    render();
  }
  // A new search, order or view is a step Back returns from; the keys of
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
      if (field.value !== state.q) {
        changeState({ q: field.value, sort: state.sort, view: state.view }, state.q === '' && field.value !== '');
      }
    });
  });
  select.addEventListener('change', function () {
    withData(function () { changeState({ q: state.q, sort: select.value, view: state.view }, true); });
  });
  viewGroup.addEventListener('click', function (event) {
    var button = event.target.closest('button');
    var view = button && button.getAttribute('data-view');
    if (!isKnown(kViews, view) || view === state.view) return;
    store(kViewKey, view);
    withData(function () { changeState({ q: state.q, sort: state.sort, view: view }, true); });
  });
  // Reaching for a control is the first use: the data is then on its way.
  var prepare = function () { withData(function () {}); };
  field.addEventListener('focus', prepare);
  select.addEventListener('focus', prepare);
  select.addEventListener('pointerdown', prepare);
  window.addEventListener('hashchange', function () {
    var next = stateOfAddress();
    if (!sameState(next, state)) withData(function () { showState(next); });
  });

  var asked = stateOfAddress(true);
  var askedEntry = entryOfAddress();
  if (searching(asked) || asked.view === 'grid' || askedEntry >= 0) {
    withData(function () {
      showState(asked);
      // The remembered view goes into the address, so Back leaves it.
      if (addressOf(asked) !== addressOf(stateOfAddress()) && askedEntry < 0) location.replace(addressOf(asked));
      var shownHere = askedEntry >= 0 ? entryShown(askedEntry) : null;
      if (shownHere) shownHere.scrollIntoView({ block: 'center' });
    });
  } else showState(asked);
  root.setAttribute('data-pv-ready', '');
